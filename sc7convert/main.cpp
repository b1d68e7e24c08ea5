// sc7convert: pictures in, MSX2 SCREEN 7 interlaced files and PNGs out.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "common/platform/large_pages.h"
#include "common/platform/tool_start.h"
#include "sc7convert/sc7convert.h"

int main(int argc, char** argv) {
    start_tool(BreakAction::Flag);  // the workers remove what they have not finished
    heap_on_large_pages(CONVERSION_HEAP);
    try {
        const Result<Options> parsed = parse_options(argc, argv);
        if (!parsed.ok()) {
            std::fprintf(stderr, "sc7convert: %s\n", parsed.text().c_str());
            std::fputs("Try 'sc7convert --help'.\n", stderr);
            return 1;
        }
        const Options& options = parsed.value();
        if (options.help || options.version) {
            if (options.help) print_usage(stdout);
            else std::puts("sc7convert " SC7CONVERT_VERSION);
            if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
            std::fprintf(stderr, "sc7convert: standard output: %s\n", std::strerror(errno));
            return 1;
        }
        return convert_all(options);
    } catch (const std::bad_alloc&) {  // the core fails by Status; memory alone may run out beneath it
        std::fprintf(stderr, "sc7convert: out of memory\n");
        return 1;
    } catch (const std::exception& e) {  // the last resort
        std::fprintf(stderr, "sc7convert: %s\n", e.what());
        return 1;
    }
}
