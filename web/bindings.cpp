// The functions the page's script calls, plain C over the WebAssembly memory:
// the picture goes in once (web_picture), each change of a choice converts it
// again (web_convert), the PNGs, the ROM and the disk are made when first asked
// for (web_requested_files), and the results stay until the next conversion. Nothing
// throws across: every failure is text for web_error.
#include <emscripten/emscripten.h>

#include <cstring>
#include <exception>
#include <sstream>

#include "web/page_conversion.h"

namespace {

struct PageState {
    std::vector<uint8_t> rgba;
    int32_t width = 0, height = 0;
    PageResult result;
    std::vector<uint8_t> view_rgba;
    std::string error;
};

PageState& state() {
    static PageState page;
    return page;
}

std::vector<std::string> lines_of(const char* text) {
    std::vector<std::string> lines;
    std::istringstream in(text != nullptr ? text : "");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

const PageFile* file_at(int index) {
    const auto& files = state().result.files;
    return index >= 0 && static_cast<size_t>(index) < files.size() ? &files[static_cast<size_t>(index)] : nullptr;
}

}  // namespace

extern "C" {

// Room for the picture's RGBA pixels; null (and web_error) when it is too large.
EMSCRIPTEN_KEEPALIVE uint8_t* web_picture(int32_t width, int32_t height) {
    PageState& page = state();
    page.rgba.clear();
    page.result = {};
    page.width = page.height = 0;
    page.error = page_size_refusal(width, height).text();
    if (!page.error.empty()) return nullptr;
    try {
        page.rgba.resize(4 * static_cast<size_t>(width) * static_cast<size_t>(height));
    } catch (const std::exception&) {
        page.error = "the picture is too large for the browser's memory";
        page.rgba = {};
        return nullptr;
    }
    page.width = width;
    page.height = height;
    return page.rgba.data();
}

// The command line, one argument a line; 1 when every file is made.
EMSCRIPTEN_KEEPALIVE int web_convert(const char* arguments) {
    PageState& page = state();
    page.view_rgba.clear();
    try {
        if (page.width == 0) {
            page.error = "no picture";
            return 0;
        }
        if (Status done = convert_for_page(page.rgba, page.width, page.height, lines_of(arguments), page.result); !done.ok()) {
            page.error = done.text();
            return 0;
        }
        const std::vector<uint8_t>& rgb = page.result.view.pixels;
        page.view_rgba.resize(rgb.size() / 3 * 4);
        for (size_t i = 0, j = 0; i < rgb.size(); i += 3, j += 4) {
            std::memcpy(&page.view_rgba[j], &rgb[i], 3);
            page.view_rgba[j + 3] = 255;
        }
        return 1;
    } catch (const std::exception& e) {  // the last resort: out of memory for the view's pixels
        page.error = std::string("conversion: ") + e.what();
    } catch (...) {
        page.error = "conversion: failed";
    }
    page.result = {};
    return 0;
}

// The ROM's and the disk's bytes, made once a conversion; 1 when they are there.
EMSCRIPTEN_KEEPALIVE int web_requested_files() {
    PageState& page = state();
    const Status made = make_requested_files(page.result);
    page.error = made.text();
    return made.ok() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* web_error() { return state().error.c_str(); }
// 1 for the PNGs, the ROM and the disk until web_requested_files has made them.
EMSCRIPTEN_KEEPALIVE int web_file_pending(int index) {
    const PageResult& result = state().result;
    return file_at(index) && file_on_request(result, static_cast<size_t>(index));
}
EMSCRIPTEN_KEEPALIVE int web_file_count() { return static_cast<int>(state().result.files.size()); }
EMSCRIPTEN_KEEPALIVE const char* web_file_name(int index) { return file_at(index) ? file_at(index)->name.c_str() : ""; }
EMSCRIPTEN_KEEPALIVE const uint8_t* web_file_bytes(int index) { return file_at(index) ? file_at(index)->bytes.data() : nullptr; }
EMSCRIPTEN_KEEPALIVE int web_file_size(int index) { return file_at(index) ? static_cast<int>(file_at(index)->bytes.size()) : 0; }
EMSCRIPTEN_KEEPALIVE const uint8_t* web_view_rgba() { return state().view_rgba.data(); }
EMSCRIPTEN_KEEPALIVE int web_view_width() { return state().result.view.width; }
EMSCRIPTEN_KEEPALIVE int web_view_height() { return state().result.view.height; }
EMSCRIPTEN_KEEPALIVE const char* web_mode_name() { return state().result.mode_name.c_str(); }
EMSCRIPTEN_KEEPALIVE int web_aspect_x() { return state().result.aspect_x; }
EMSCRIPTEN_KEEPALIVE int web_aspect_y() { return state().result.aspect_y; }

}  // extern "C"
