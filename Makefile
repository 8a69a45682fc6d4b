# The README's commands. Every target installs what is missing first.
JOBS    ?= $(shell nproc)
BUILD   ?= build
RELEASE ?= build-release
FUZZ    ?= build-fuzz
TSAN    ?= build-tsan
# Lets ccache share objects between checkouts of the project.
export CCACHE_BASEDIR := $(CURDIR)
export ASAN_OPTIONS ?= halt_on_error=1:detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS ?= halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS ?= suppressions=$(CURDIR)/tests/support/lsan.supp:print_suppressions=0

.PHONY: deps configure build test run bench fuzz tsan clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMV_SANITIZE=ON >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@scripts/start-services
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: build
	@if [ -x $(BUILD)/bin/myveltora ]; then exec $(BUILD)/bin/myveltora; \
	elif [ -x $(BUILD)/bin/colorcalc ]; then \
	  echo "myVELTORA: the application is not built yet; the colour-science probe is:"; \
	  $(BUILD)/bin/colorcalc || true; \
	else echo "myVELTORA: the application is not built yet."; fi

bench: deps
	@cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS)
	@for b in $(RELEASE)/bench/*; do [ -f "$$b" ] && [ -x "$$b" ] && echo "== $$b" && "$$b" || true; done

# Long fuzzing runs by hand with clang's libFuzzer: make fuzz, then run build-fuzz/fuzz/TARGET.
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMV_SANITIZE=ON -DMV_LIBFUZZER=ON >/dev/null
	@cmake --build $(FUZZ) -j $(JOBS)

# The tests that call the colour engine from many threads, under ThreadSanitizer. Cheap: only
# the engine and its tests are built.
tsan: deps
	@cmake -S . -B $(TSAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMV_TSAN=ON >/dev/null
	@cmake --build $(TSAN) -j $(JOBS) --target engine_tests
	@$(TSAN)/tests/engine_tests --gtest_filter='*Thread*'

clean:
	rm -rf $(BUILD) $(RELEASE) $(FUZZ) $(TSAN)
