# Kelbrin: the two set-up commands are `make run` and `make test`; they install what they lack.
# Each build's settings are a preset of CMakePresets.json; the folders below say only where.
BUILD      ?= build
ASAN_BUILD ?= build-asan
CLANG_BUILD ?= build-clang
WIN_BUILD  ?= build-win
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local
XVFB       := xvfb-run -a -s "-screen 0 1280x1024x24"
# A prefix given as ~/... by a shell that left the tilde alone (it is quoted below).
INSTALL_PREFIX = $(patsubst ~/%,$(HOME)/%,$(PREFIX))

.PHONY: deps deps-run deps-bench program build build-asan build-clang run test check-style test-release test-asan bench bench-windows fuzz crash-test load-bench cp932-table install uninstall package clean windows windows-build test-windows

deps:
	@bash scripts/deps.sh test

deps-run:
	@bash scripts/deps.sh run

deps-bench:
	@bash scripts/deps.sh bench

# The program alone, with only what building and running it need.
program: deps-run
	cmake --preset program -B $(BUILD) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target kelbrin

build: deps
	cmake --preset release -B $(BUILD) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The same sources built with Debian's clang, compiled only: the tests run on the GCC builds.
build-clang: deps
	cmake --preset clang -B $(CLANG_BUILD) >/dev/null
	cmake --build $(CLANG_BUILD) -j $(JOBS)

build-asan: deps
	cmake --preset asan -B $(ASAN_BUILD) >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)

run: program
	@bash scripts/run.sh $(BUILD)/kelbrin

test: check-style build-clang test-release test-asan test-windows

# The sources' formatting, and shellcheck's warnings and errors over the shell scripts.
check-style: deps
	git ls-files -z 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' | xargs -0 clang-format --dry-run -Werror
	git ls-files -z '*.sh' | xargs -0 shellcheck -x -S warning

test-release: build
	$(XVFB) bash scripts/ctest.sh $(BUILD)

test-asan: build-asan
	ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    $(XVFB) bash scripts/ctest.sh $(ASAN_BUILD)

# The Windows build, cross-compiled: the dependencies built once (scripts/win/deps.sh), then
# dist/kelbrin-<version>-win64.zip, dist/kelbrin-<version>-setup.exe and the window's screenshot.
windows-build: deps-run
	deps=$$(bash scripts/win/deps.sh | tail -1) && \
	KELBRIN_WIN_DEPS=$$deps cmake --preset windows -B $(WIN_BUILD) >/dev/null && \
	cmake --build $(WIN_BUILD) -j $(JOBS) && \
	cmake --build $(WIN_BUILD) --target dist

windows: windows-build
	$(XVFB) cmake --build $(WIN_BUILD) --target screenshot

# The Windows build's tests and its package under Wine, in fresh prefixes.
test-windows: deps windows-build
	$(XVFB) bash scripts/ctest.sh $(WIN_BUILD)

bench: deps-bench
	cmake --preset bench -B $(BUILD)-bench >/dev/null
	cmake --build $(BUILD)-bench -j $(JOBS)
	bash bench/run.sh $(BUILD)-bench

# The idle window's CPU under Wine beside wish's (Windows' build and its dependencies), and the
# refresh on a share mapped to a drive letter beside a bare FindFirstFileExW walk.
bench-windows: deps-bench windows-build
	deps=$$(bash scripts/win/deps.sh | tail -1) && \
	KELBRIN_WIN_DEPS=$$deps cmake --preset windows-bench -B $(WIN_BUILD) >/dev/null
	cmake --build $(WIN_BUILD) -j $(JOBS) --target scan_bench findfirst_walk host_slowfs
	deps=$$(bash scripts/win/deps.sh | tail -1) && $(XVFB) bash bench/windows_idle.sh dist $$deps
	bash bench/windows_share.sh $(WIN_BUILD)

fuzz: deps
	bash fuzz/run.sh

# The scan on 1,000,000 files in 50,000 folders beside find; LOAD_DIR keeps the trees for reuse.
load-bench: deps-bench
	cmake --preset bench -B $(BUILD)-bench >/dev/null
	cmake --build $(BUILD)-bench -j $(JOBS)
	bash bench/load.sh $(BUILD)-bench $(LOAD_DIR)

# Windows' own code page 932 table, remade with mingw-w64 and Wine (the tests read the committed one).
cp932-table:
	@bash scripts/deps.sh cp932
	bash scripts/cp932-reference.sh

# The writer killed KILLS times (the test suite kills it 50 times).
KILLS ?= 1000
crash-test: build
	KELBRIN_KILLS=$(KILLS) $(BUILD)/tests/unit_tests --gtest_filter='CrashSafety.*'

install: build
	cmake --install "$(BUILD)" --prefix "$(INSTALL_PREFIX)"

# Removes what `make install` with the same PREFIX put there.
uninstall:
	bash scripts/uninstall.sh "$(BUILD)" "$(INSTALL_PREFIX)"

package: build
	cd "$(BUILD)" && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BUILD)-bench $(BUILD)-fuzz $(WIN_BUILD) dist
