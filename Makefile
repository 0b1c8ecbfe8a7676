# What the README tells people to type. Each target installs what it needs.
#   make run     build the program and run it
#   make test    install dependencies, build everything, run every test
#   make bench   run the benchmarks
.PHONY: all run test bench deps build build-linux art clean

all: build

deps:
	@scripts/install-deps

build-linux: deps
	@cmake --preset linux >/dev/null
	@cmake --build --preset linux

build: build-linux

run: build-linux
	@scripts/run

test: build-linux
	@ctest --test-dir build/linux --output-on-failure -j4

bench: build-linux
	@build/linux/bench/core_bench

# Regenerates the committed pictures from their drawing code.
art: build-linux
	@build/linux/tools/artgen/artgen ui/art

clean:
	rm -rf build
