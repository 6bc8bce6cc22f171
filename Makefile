# The two commands: `make demo` (a local call on the demo grids) and `make test` (every test).
# `make install` and `make deb` install SLX on a sysop's machine.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all configure test demo bench bootstrap clean asan fuzz install deb soak

# Each build first installs the Debian packages that are missing (scripts/bootstrap), plain
# `make` on a fresh machine included.
all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure: bootstrap
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja

bootstrap:
	@scripts/bootstrap

# The package's test unpacks the .deb: it is built first.
test: all deb
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The programs, their man pages, the web page, the grids and the service units under PREFIX
# (DESTDIR honoured). The prefix is the build's: the units and the pages name the installed
# paths, so a prefix of its own configures the build again.
PREFIX ?= /usr/local
install: bootstrap
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j $(JOBS)
	cmake --install $(BUILD)

# The Debian package, slx_VERSION_ARCH.deb in $(BUILD)/deb/, built by debhelper (debian/rules)
# in $(BUILD)/deb-build/ with the programs only, then checked by lintian (errors fail it).
deb: bootstrap
	rm -f debian/debhelper-build-stamp
	SLX_DEB_BUILD=$(BUILD)/deb-build SLX_DEB_DIR=$(BUILD)/deb DEB_BUILD_OPTIONS="parallel=$(JOBS)" \
	  debian/rules binary
	lintian --fail-on error \
	  $(BUILD)/deb/slx_$$(dpkg-parsechangelog -S Version)_$$(dpkg-architecture -q DEB_HOST_ARCH).deb

# The unit and scenario tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
ASAN_BUILD ?= build-asan
asan: bootstrap
	@test -f $(ASAN_BUILD)/build.ninja || cmake -S . -B $(ASAN_BUILD) -G Ninja -DSLX_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS (scripts/fuzz has the settings).
FUZZ_SECONDS ?= 30
FUZZ_PARALLEL ?= 1
fuzz: bootstrap
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_PARALLEL=$(FUZZ_PARALLEL) FUZZ_JOBS=$(JOBS) scripts/fuzz run

# A local call on the demo grids in this terminal. C: is the build directory, so that the
# program's DOS paths stay short (C:\DEMO\SLX\SLX) whatever the checkout's path.
# Only the program and the grid tool that lays out its directory are built for it.
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target slx gridtool
	BUILD="$(abspath $(BUILD))" scripts/make-demo $(BUILD)/demo
	cd $(BUILD)/demo/SLX && SLX_DRIVE_C="$(abspath $(BUILD))" ./slx

# Callers in a web browser, each a call of its own on the shipped grids: the page and its bridge
# on WEB_ADDRESS, the calls headless (scripts/web has the settings; WEB_TELNET adds a telnet port).
.PHONY: web
WEB_ADDRESS ?= 127.0.0.1:8023
web: configure
	cmake --build $(BUILD) -j $(JOBS) --target slx slx-door grid_file web_page
	BUILD="$(abspath $(BUILD))" WEB_ADDRESS="$(WEB_ADDRESS)" scripts/web

# Every benchmark, printed as one table of figures beside their references (a few minutes).
bench: all
	BUILD="$(abspath $(BUILD))" scripts/bench

# Many ordinary and hostile callers at once against the built program for a set time, then one
# report; exit code 1 when a call outlived its limit or anything else failed (bench/soak/ has the
# settings: SOAK_CALLERS, SOAK_SECONDS, SOAK_SEED, SOAK_SLACK, SOAK_REPLAY). It is a load beside
# other work, so it runs niced.
SOAK_NICE ?= 10
soak: configure
	cmake --build $(BUILD) -j $(JOBS) --target soak
	nice -n $(SOAK_NICE) $(BUILD)/soak

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz
