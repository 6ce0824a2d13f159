# The two commands a newcomer needs: `make demo` and `make test`. Both first
# install what is missing (scripts/install-deps; as root, or it says what to
# install).
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
THREAD_BUILD ?= build-thread
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DNEOCAND_WERROR=ON

.PHONY: deps test-deps build demo test test-release test-sanitize test-thread install clean

deps:
	@scripts/install-deps

test-deps:
	@scripts/install-deps test

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# Runs neocand on the bundled sample, in a copy under $(BUILD)/demo.
demo: build
	rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo
	cp examples/amostra.txt examples/dicionario.txt $(BUILD)/demo/
	cd $(BUILD)/demo && ../neocand --summary amostra.txt dicionario.txt
	@echo
	@echo "Candidate list $(BUILD)/demo/amostra.txt.new:"
	@cat $(BUILD)/demo/amostra.txt.new
	@echo
	@echo "Summary $(BUILD)/demo/amostra.txt.summary.tsv:"
	@cat $(BUILD)/demo/amostra.txt.summary.tsv
	@echo
	@echo "Candidate table: $(BUILD)/demo/amostra.txt.html (open it in a browser)"

# Every test, in a release build, again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the unit and end-to-end tests under
# ThreadSanitizer.
test: test-release test-sanitize test-thread

test-release: test-deps build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

test-sanitize: test-deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DNEOCAND_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) -j $(JOBS) --output-on-failure

test-thread: test-deps
	cmake -S . -B $(THREAD_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNEOCAND_TSAN=ON $(CMAKE_FLAGS)
	cmake --build $(THREAD_BUILD) -j $(JOBS)
	ctest --test-dir $(THREAD_BUILD) -j $(JOBS) --output-on-failure

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(THREAD_BUILD)
