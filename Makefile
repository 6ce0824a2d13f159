# For those who have make: the same steps as ./demo and ./test (which need
# no make, and install what is missing first), with the same variables.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
THREAD_BUILD ?= build-thread
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
export BUILD SANITIZE_BUILD THREAD_BUILD JOBS CMAKE_FLAGS

.PHONY: deps test-deps build demo test test-release test-sanitize test-thread install clean

deps:
	@scripts/install-deps build

test-deps:
	@scripts/install-deps test

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DNEOCAND_WERROR=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# Runs neocand on the bundled sample, in a copy under $(BUILD)/demo.
demo:
	./demo

# Every test, in a release build, again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and under ThreadSanitizer.
test:
	./test

test-release:
	./test release

test-sanitize:
	./test sanitize

test-thread:
	./test thread

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(THREAD_BUILD)
