# The README's commands. Every target installs what is missing first.
JOBS    ?= $(shell nproc)
BUILD   ?= build
RELEASE ?= build-release
FUZZ    ?= build-fuzz
TSAN    ?= build-tsan
# Lets ccache share objects between checkouts of the project: paths inside the checkout are
# hashed as relative ones, and the build folder is left out of the hash (ccache would hash it for
# a compile with -g, but debug information names the checkout as "." instead: CMakeLists.txt).
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
# The leak check at exit does not follow dynamic TLS through the sanitizer's own record of it:
# that record can hold a bogus block (seen after a test process's last test passed), and the
# check's tracer then crashes on it. glibc allocates those blocks on the heap, where the check
# reaches them from the thread's own TLS anyway.
export ASAN_OPTIONS ?= halt_on_error=1:detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0
export UBSAN_OPTIONS ?= halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS ?= suppressions=$(CURDIR)/tests/support/lsan.supp:print_suppressions=0

.PHONY: deps configure build test release run install uninstall bench fuzz tsan clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMV_SANITIZE=ON -DMV_TEST_HOOKS=ON >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# CTEST_ARGS picks cases (for example CTEST_ARGS="-L e2e_tests"), with the sanitizers' options above.
test: build
	@scripts/start-services ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) $(CTEST_ARGS)

# The application as a user runs it: optimised, without the sanitizers of the test build, in the
# Release tree that `make bench` uses too.
release: deps
	@cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS) --target application

run: release
	@exec $(RELEASE)/bin/myveltora

# The application for the desktop, as `make release` made it: the program, the modules it opens on
# first use and its resources under $(PREFIX)/lib/myveltora (bin, lib, resources: the program finds
# the other two beside its own folder), a link in $(PREFIX)/bin, a menu entry and its icon.
PREFIX ?= $(HOME)/.local
APPDIR  = $(PREFIX)/lib/myveltora
ICONDIR = $(PREFIX)/share/icons/hicolor/256x256/apps

install: release
	@install -d $(APPDIR)/bin $(APPDIR)/lib $(PREFIX)/bin $(PREFIX)/share/applications $(ICONDIR)
	@install -m 755 $(RELEASE)/bin/myveltora $(APPDIR)/bin/myveltora
	@rm -f $(APPDIR)/lib/myveltora-*.so && install -m 755 $(RELEASE)/lib/myveltora-*.so $(APPDIR)/lib/
	@rm -rf $(APPDIR)/resources && cp -R $(RELEASE)/resources $(APPDIR)/resources
	@ln -sfn $(APPDIR)/bin/myveltora $(PREFIX)/bin/myveltora
	@sed 's|@BIN@|$(PREFIX)/bin/myveltora|' resources/desktop/myveltora.desktop.in > $(PREFIX)/share/applications/myveltora.desktop
	@install -m 644 resources/desktop/myveltora.png $(ICONDIR)/myveltora.png
	@echo "myVELTORA installed under $(PREFIX)"

uninstall:
	@rm -rf $(APPDIR)
	@rm -f $(PREFIX)/bin/myveltora $(PREFIX)/share/applications/myveltora.desktop $(ICONDIR)/myveltora.png
	@echo "myVELTORA removed from $(PREFIX)"

# Every benchmark program, then one table of the races against peer libraries (each figure the
# median of five rounds in which ours and the peer's alternate, in one run): scripts/run-benches.
# Fails when a race's check (the two answers agree value by value, the error bounds hold) or run
# failed, or a program ended with a failure.
bench: deps
	@cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS)
	@scripts/run-benches $(RELEASE)

# Long fuzzing runs by hand with clang's libFuzzer: make fuzz, then run build-fuzz/fuzz/TARGET.
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMV_SANITIZE=ON -DMV_LIBFUZZER=ON >/dev/null
	@cmake --build $(FUZZ) -j $(JOBS)

# The tests that call the colour engine from many threads, under ThreadSanitizer. Cheap: only
# the engine and its tests are built.
tsan: deps
	@cmake -S . -B $(TSAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMV_TSAN=ON >/dev/null
	@cmake --build $(TSAN) -j $(JOBS) --target engine_tests betasdk_tests
	@$(TSAN)/tests/engine_tests --gtest_filter='*Thread*'
	@TSAN_OPTIONS=suppressions=$(CURDIR)/tests/support/tsan.supp \
	  $(TSAN)/tests/betasdk_tests --gtest_filter='TFNetworkManagerTest.*:TrialFrameTest.*'

clean:
	rm -rf $(BUILD) $(RELEASE) $(FUZZ) $(TSAN)
