# The two commands a newcomer needs: `make demo` and `make test`.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DNEOCAND_WERROR=ON

.PHONY: build demo test test-release test-sanitize install clean

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# Runs neocand on the bundled sample, in a copy under $(BUILD)/demo.
demo: build
	rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo
	cp examples/amostra.txt examples/dicionario.txt $(BUILD)/demo/
	cd $(BUILD)/demo && ../neocand amostra.txt dicionario.txt
	@echo
	@echo "Candidate list $(BUILD)/demo/amostra.txt.new (shown in UTF-8):"
	@iconv -f ISO-8859-1 -t UTF-8 $(BUILD)/demo/amostra.txt.new
	@echo
	@echo "Candidate table: $(BUILD)/demo/amostra.txt.html (open it in a browser)"

# Every test, in a release build and again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
test: test-release test-sanitize

test-release: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

test-sanitize:
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DNEOCAND_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) -j $(JOBS) --output-on-failure

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
