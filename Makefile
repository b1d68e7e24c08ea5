# Thin wrapper over CMake. `make demo` builds and runs the pipeline on a generated
# picture; `make test` builds with -Werror and runs every test, then again under
# AddressSanitizer and UndefinedBehaviorSanitizer. `make release-check` adds the
# pipeline under valgrind.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
PREFIX ?= /usr/local

.PHONY: all deps deps-test demo test test-release test-sanitize bench release-check clean install

all: $(BUILD)/.configured
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@sh scripts/install-deps.sh build

deps-test:
	@sh scripts/install-deps.sh test

$(BUILD)/.configured: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DMSX_WERROR=ON
	@touch $@

$(SANITIZE_BUILD)/.configured: CMakeLists.txt | deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DMSX_WERROR=ON -DMSX_SANITIZE=ON
	@touch $@

demo: all
	@sh scripts/demo.sh $(BUILD)

test: test-release test-sanitize

# The test tools first: the build makes the web page only where emscripten is.
test-release: | deps-test
	$(MAKE) all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: $(SANITIZE_BUILD)/.configured | deps-test
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

bench: all | deps-test
	@for b in bench/*.sh; do sh $$b $(BUILD) || exit 1; done

release-check:
	@sh scripts/release-check.sh

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
