# What the README tells people to type. Each target installs what it needs.
#   make run           build the Linux program alone and run it (light)
#   make run-windows   build the Windows program and run it under Wine
#   make test          install dependencies, build everything, run every test
#   make bench         run the benchmarks
#   make dist          the release archives in build/dist/
#   make screenshots   the README's pictures of both windows, into docs/
.PHONY: all run run-windows test bench dist screenshots deps build build-linux build-windows art clean

all: build

deps:
	@scripts/install-deps test

build-linux: deps
	@cmake --preset linux >/dev/null
	@cmake --build --preset linux

build-windows:
	@scripts/install-deps windows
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

run-windows: build-windows
	@scripts/run-windows

# Unit tests first (fast), then, side by side, the same under the sanitizers
# with a few seconds of each fuzzer, and the end-to-end suites of both programs.
test: build
	@ctest --preset linux
	@scripts/side-by-side "sanitizers and fuzzers" "scripts/test-sanitize && scripts/fuzz 3" \
	  "end-to-end suites" scripts/test-e2e

# The start-up run is kept, and drawn as the README's chart (docs/startup.png).
bench: build-linux
	@scripts/install-deps bench
	@build/linux/bench/core_bench
	@mkdir -p build/bench
	@bench/startup/run 20 | tee build/bench/startup.txt
	@bench/startup/chart build/bench/startup.txt docs/startup.png
	@bench/windows/run

# The README's pictures of both windows, from their end-to-end cases.
screenshots: build
	@scripts/screenshots

# Both archives from both programs, the same bytes for the same commit.
dist: build
	@scripts/dist

# Redraws the committed pictures (ui/art's BMP and ICO files) from their drawing code.
art: build-linux
	@build/linux/artgen ui/art

clean:
	rm -rf build
