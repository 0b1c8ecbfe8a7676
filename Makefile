# What the README tells people to type. Each target installs what it needs.
#   make run           build the Linux program alone and run it (light)
#   make run-windows   build the Windows program and run it under Wine
#   make test          install dependencies, build everything, run every test
#   make bench         run the benchmarks (figures and chart in build/bench/)
#   make bench-docs    copy the last run's start-up charts and tables into docs/
#   make dist          the release archives in build/dist/
#   make screenshots   the README's pictures of both windows, into docs/
#   make install       the Linux program, its manual page, guide and examples
#                      under PREFIX (default /usr/local), within DESTDIR if set
#   make uninstall     removes what the last make install wrote
#   make deb           the Debian package, in build/deb/
# Each target installs the packages of its own group (scripts/install-deps):
# building installs compilers and libraries, not the tools the tests run.
# Nothing is installed, and no package manager runs, when every package of
# the group is there already; BQ_NO_INSTALL_DEPS=1 skips even the check (a
# package build, or a system without dpkg).
.PHONY: all run run-windows test bench bench-docs dist screenshots build build-linux build-windows art clean
.PHONY: deps-test deps-dist deps-bench install uninstall deb

all: build

build-linux:
	@scripts/install-deps build
	@cmake --preset linux >/dev/null
	@cmake --build --preset linux

build-windows:
	@scripts/install-deps build-windows
	@cmake --preset windows >/dev/null
	@cmake --build --preset windows

build: build-linux build-windows

# The light path: only what the Linux program and the demo need, in a build
# tree of its own (build/run) that holds the program alone.
run:
	@scripts/install-deps run
	@cmake --preset run >/dev/null
	@cmake --build --preset run
	@scripts/run

run-windows:
	@scripts/install-deps run-windows
	@$(MAKE) --no-print-directory build-windows
	@scripts/run-windows

# Unit tests first (fast), then, side by side, the same under the sanitizers
# with a few seconds of each fuzzer, and the end-to-end suites of both programs.
deps-test:
	@scripts/install-deps test

test: deps-test build
	@ctest --preset linux
	@scripts/side-by-side "sanitizers and fuzzers" "scripts/test-sanitize && scripts/fuzz 3" \
	  "end-to-end suites" scripts/test-e2e

deps-bench:
	@scripts/install-deps bench

# Everything a run writes stays in build/bench/: the start-up figures, their
# table and chart, the figures beside the goals. The tree changes only by
# bench-docs, which takes that chart and table as the README's.
bench: deps-bench build-linux
	@build/linux/bench/core_bench
	@mkdir -p build/bench
	@bench/startup/run 20 | tee build/bench/startup.txt
	@bench/startup/chart build/bench/startup.txt build/bench/startup.png | tee build/bench/startup-goals.txt
	@BQ_STARTUP_X_FONTS=/usr/share/fonts/X11/misc bench/startup/run 20 | tee build/bench/startup-x-fonts.txt
	@bench/startup/chart build/bench/startup-x-fonts.txt build/bench/startup-x-fonts.png | \
	  tee build/bench/startup-x-fonts-goals.txt
	@if [ "$$(id -u)" = 0 ] && command -v perf >/dev/null; then \
	  bench/startup/tick 20 | tee build/bench/tick.txt; \
	  bench/startup/phases 20 | tee build/bench/phases.txt; \
	else echo "bench: the first image against its tick and the start-up's phases need root and perf" \
	  "(bench/startup/tick, bench/startup/phases)"; fi
	@bench/windows/run
	@bench/windows/startup 20 | tee build/bench/windows-startup.txt
	@bench/startup/chart build/bench/windows-startup.txt build/bench/windows-startup.png | \
	  tee build/bench/windows-startup-goals.txt
	@bench/windows/phases 20 | tee build/bench/windows-phases.txt

bench-docs:
	@bench/startup/publish build/bench/startup.png
	@bench/startup/publish build/bench/windows-startup.png

# The README's pictures of both windows, from their end-to-end cases.
screenshots: deps-test build
	@scripts/screenshots

# Both archives from both programs, the same bytes for the same commit.
deps-dist:
	@scripts/install-deps dist

dist: deps-dist build
	@scripts/dist

# The light build tree of make run (the program alone), installed by its
# CMake install() rules. CMake's own list of what they wrote leaves DESTDIR
# out: build/run/installed.txt is that list with it, what uninstall removes.
PREFIX ?= /usr/local
install:
	@scripts/install-deps build-linux
	@cmake --preset run >/dev/null
	@cmake --build --preset run
	@DESTDIR="$(DESTDIR)" cmake --install build/run --prefix "$(PREFIX)" --strip
	@awk -v d="$(DESTDIR)" '{ print d $$0 }' build/run/install_manifest.txt >build/run/installed.txt

uninstall:
	@scripts/uninstall build/run/installed.txt

# The Debian package, built from a copy of the tree in build/deb/ so that
# dpkg-buildpackage's files (it writes into the parent folder) stay there.
deb:
	@scripts/install-deps deb
	@scripts/deb

# Redraws the committed pictures (ui/art's BMP and ICO files) from their drawing code.
art: build-linux
	@build/linux/artgen ui/art

clean:
	rm -rf build
