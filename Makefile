# The README's two commands, `make run` and `make test`, and the other tasks.
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test test-sanitize web test-web bench install clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Builds the three programs and the IPL files (not the tests), then starts
# the shell of the Linux build.
run: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target morvikx morvik guessim ipl
	./$(BUILD)/morvikx morvikx.ipl

# Then the program tests again in the checking build (every decoded piece
# also runs from its text and a difference aborts the run), without
# sanitizers, in a build directory of its own: a rule changed in the
# decoded form or in the text interpreter alone fails here. Last, the
# program tests, the fuzz seeds and the examples run through both builds
# and must agree byte for byte (output, errors, status, files), so the
# checking build makes every call of a program as often as the ordinary
# build does.
CHECK_BUILD ?= $(BUILD)-check
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	[ -f $(CHECK_BUILD)/CMakeCache.txt ] || cmake -S . -B $(CHECK_BUILD) \
	  -DCMAKE_BUILD_TYPE=Release -DMORVIK_SHADOW=ON
	cmake --build $(CHECK_BUILD) -j $(JOBS) --target morvikx morvik ipl
	ctest --test-dir $(CHECK_BUILD) -R '^program\.' --output-on-failure -j $(JOBS)
	bench/differential --ref $(BUILD) --cand $(CHECK_BUILD) --mutants 0 \
	  --jobs $(JOBS) --work $(CHECK_BUILD)/differential

# The whole test suite again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer in a build directory of its own; any report
# fails its test (reports exit with status 86, which no test expects).
# It is also the checking build: every decoded piece runs beside its text,
# and a difference aborts the test.
SANITIZE_BUILD ?= build-sanitize
SANITIZE_ENV = ASAN_OPTIONS=exitcode=86:detect_leaks=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=86
test-sanitize:
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVIK_SANITIZE=ON -DMORVIK_SHADOW=ON
	$(SANITIZE_ENV) cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	$(SANITIZE_ENV) ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# The playground: both interpreters compiled to WebAssembly (Debian's
# emscripten, whose build needs node-acorn on NODE_PATH), and the page
# bundled from web/ into $(WEB_BUILD)/site, served as static files.
WEB_BUILD ?= build-web
web: export NODE_PATH := $(if $(NODE_PATH),$(NODE_PATH):)/usr/share/nodejs
web:
	[ -f $(WEB_BUILD)/CMakeCache.txt ] || emcmake cmake -S . -B $(WEB_BUILD) \
	  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build $(WEB_BUILD) -j $(JOBS)
	[ web/node_modules/.package-lock.json -nt web/package-lock.json ] || \
	  (cd web && npm ci --no-audit --no-fund)
	node web/build.mjs $(WEB_BUILD)/site

# The playground's tests in headless Chromium (found on PATH, or CHROMIUM).
test-web: web
	MORVIK_SITE=$(WEB_BUILD)/site node --test --test-concurrency=1 web/test/*.test.mjs

# Measures bench/ under morvikx, morvik and the other interpreters: the
# instructions of each process (callgrind) and the median times of RUNS
# runs each, side by side, with the targets met or not.
RUNS ?= 5
bench: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target morvikx morvik ipl
	bench/run --build $(BUILD) --runs $(RUNS)

# Installs the programs, the IPL files and examples, the man pages, the
# guide and the Vim files under $(DESTDIR)$(PREFIX).
PREFIX ?= /usr/local
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD) $(CHECK_BUILD) $(WEB_BUILD)
