# Mirelto Graph Editor: `make run` starts the editor, `make test` runs every suite,
# `make bench` prints the performance figures. Each installs what is missing first.

SHELL := /bin/bash
BUILD := build
HOST_BIN := $(BUILD)/host/mirelto-graph-editor
UI_STAMP := $(BUILD)/ui/index.html

DEB_PACKAGES := build-essential cmake pkg-config libgtk-4-dev libwebkitgtk-6.0-dev \
  libsecret-1-dev libcurl4-openssl-dev nlohmann-json3-dev libbrotli-dev brotli \
  googletest libgtest-dev xvfb xauth dbus dbus-x11 gnome-keyring xdotool chromium \
  imagemagick procps at-spi2-core desktop-file-utils xdg-utils shared-mime-info x11-utils

UI_SOURCES := $(shell find course checker workbench preview player agent -type f \
  -not -path '*/generated/*' -not -name '*.test.ts' -not -name '*.test.tsx' 2>/dev/null) \
  package.json vite.config.ts tools/build-ui.mjs
HOST_SOURCES := $(shell find host -type f 2>/dev/null) CMakeLists.txt

.PHONY: run test bench deps deps-deb deps-npm ui host agent clean guide-images install uninstall

run: host
	@scripts/with-webkit-env.sh $(HOST_BIN) $(ARGS)

test: deps ui host
	@scripts/run-tests.sh

bench: deps ui host
	@scripts/run-bench.sh

deps: deps-deb deps-npm

deps-deb:
	@scripts/install-debian.sh $(DEB_PACKAGES)

deps-npm: node_modules/.package-lock.json

node_modules/.package-lock.json: package.json package-lock.json
	@npm ci --no-audit --no-fund --loglevel=error
	@touch $@

ui: $(UI_STAMP)

$(UI_STAMP): node_modules/.package-lock.json $(UI_SOURCES)
	@node tools/build-ui.mjs

host: $(HOST_BIN) agent

# The agent sidecar sits next to the program with its agent library (and the
# library's per-platform package, which carries the agent binary). Without the
# library the sidecar still starts and reports sdk-missing.
AGENT_DIR := $(BUILD)/host/agent

agent: $(AGENT_DIR)/sidecar.mjs $(AGENT_DIR)/node_modules/.package-lock.json

$(AGENT_DIR)/sidecar.mjs: host/agent/sidecar.mjs
	@mkdir -p $(AGENT_DIR) && cp $< $@

$(AGENT_DIR)/node_modules/.package-lock.json: host/agent/package.json host/agent/package-lock.json
	@mkdir -p $(AGENT_DIR) && cp host/agent/package.json host/agent/package-lock.json $(AGENT_DIR)/
	@cd $(AGENT_DIR) && npm ci --no-audit --no-fund --loglevel=error \
	  || echo "warning: the agent library could not be installed; the agent will report sdk-missing" >&2

$(HOST_BIN): $(UI_STAMP) $(HOST_SOURCES) | deps-deb
	@cmake -S . -B $(BUILD)/host -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUI_DIR=$(CURDIR)/$(BUILD)/ui >/dev/null
	@cmake --build $(BUILD)/host -j$$(nproc) 2>&1 | grep -vE '^\[ *[0-9]+%\]' || true
	@test -x $(HOST_BIN)

# Retakes the screenshots of the teacher's guide (docs/img/) from the built interface.
guide-images: deps ui
	@npx tsx tools/guide-screenshots.ts

# A desktop application under PREFIX (default ~/.local; PREFIX=/usr/local as root):
# program, agent, guide and examples, desktop entry, course MIME type and icons.
PREFIX ?= $(HOME)/.local

install: host
	@scripts/install-desktop.sh install "$(PREFIX)" "$(BUILD)"

# Removes exactly what `make install` put under the same PREFIX.
uninstall:
	@scripts/install-desktop.sh uninstall "$(PREFIX)"

clean:
	rm -rf $(BUILD)
