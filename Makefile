# The two commands of the README. Both install what they need first and are safe to re-run.
# `make demo` installs and builds only what the demo runs; `make test` installs the rest and
# builds the rest in the same build folder, reusing what the demo built.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

# What the demo runs: the renderer, and the plug-in formats it lists as built (Taviro_All is the
# framework's target for all of them).
DEMO_TARGETS = taviro-render Taviro_All

.PHONY: demo test package demo-build build setup clean

demo: demo-build
	scripts/demo.sh $(BUILD_DIR) out/demo

test: build
	cd $(BUILD_DIR) && xvfb-run -a ctest --output-on-failure -j $(JOBS)
	scripts/check.sh

package: build
	cd $(BUILD_DIR) && cpack -G DEB

# The tests and benchmarks are configured out, not just left unbuilt: their packages are not
# installed yet. Switching them on or off changes no flag of what the demo builds, so `make test`
# afterwards compiles only what is missing.
demo-build:
	scripts/setup.sh demo
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DTAVIRO_BUILD_TESTS=OFF -DTAVIRO_BUILD_BENCHMARKS=OFF
	cmake --build $(BUILD_DIR) --parallel $(JOBS) --target $(DEMO_TARGETS)

build: setup
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DTAVIRO_BUILD_TESTS=ON -DTAVIRO_BUILD_BENCHMARKS=ON
	cmake --build $(BUILD_DIR) --parallel $(JOBS)

setup:
	scripts/setup.sh test

clean:
	rm -rf $(BUILD_DIR)
