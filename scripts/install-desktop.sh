#!/usr/bin/env bash
# Installs the built editor under a prefix as a desktop application, or removes
# exactly what an earlier install put there.
#
#   scripts/install-desktop.sh install   PREFIX BUILD_DIR
#   scripts/install-desktop.sh uninstall PREFIX
#
# Layout: the program and its agent sidecar in PREFIX/lib/mirelto-graph-editor
# (it finds the sidecar beside itself), a link in PREFIX/bin, the teacher's
# guide and the examples in PREFIX/share/mirelto-graph-editor, the desktop
# entry, the course MIME type and the icons in the XDG folders. Every file and
# every folder the install created is listed in a manifest, which uninstall
# follows; the desktop, MIME and icon databases are refreshed when their tools
# exist, and removed again when the install was what created them.
set -euo pipefail

APP_ID=org.mirelto.grapheditor
NAME=mirelto-graph-editor
root=$(cd "$(dirname "$0")/.." && pwd)

usage() { echo "usage: $0 install PREFIX BUILD_DIR | uninstall PREFIX" >&2; exit 2; }
[ $# -ge 2 ] || usage
action=$1
prefix=${2%/}
[ -n "$prefix" ] || { echo "the prefix is empty" >&2; exit 2; }
case "$prefix" in /*) ;; *) prefix="$(pwd)/$prefix" ;; esac

lib="$prefix/lib/$NAME"
share="$prefix/share"
data="$share/$NAME"
manifest="$data/installed-files"

have() { command -v "$1" >/dev/null 2>&1; }

# Generated database files, per folder, that a refresh may create.
mime_outputs() { ls -A "$share/mime" 2>/dev/null | grep -vx packages || true; }

refresh() {
  if have update-desktop-database && [ -d "$share/applications" ]; then
    update-desktop-database -q "$share/applications" || true
  fi
  if have update-mime-database && [ -d "$share/mime/packages" ]; then
    update-mime-database "$share/mime" >/dev/null || true
  fi
  if have gtk-update-icon-cache && [ -f "$share/icons/hicolor/index.theme" ]; then
    gtk-update-icon-cache -q -f -t "$share/icons/hicolor" || true
  fi
}

do_install() {
  local build=$1
  local bin="$build/host/$NAME"
  [ -x "$bin" ] || { echo "no built program at $bin (run make host)" >&2; exit 1; }
  if [ -f "$manifest" ]; then
    echo "already installed under $prefix: make uninstall PREFIX=$prefix first" >&2
    exit 1
  fi
  local files=() dirs=() trees=()
  # Folders are recorded only when this install creates them.
  mkdir_p() {
    local d=$1 missing=()
    while [ ! -d "$d" ]; do missing=("$d" "${missing[@]}"); d=$(dirname "$d"); done
    for d in "${missing[@]}"; do mkdir "$d"; dirs+=("$d"); done
  }
  put() { # put SOURCE TARGET MODE
    mkdir_p "$(dirname "$2")"
    install -m "$3" "$1" "$2"
    files+=("$2")
  }
  # A whole folder of ours (the agent and its library: thousands of files),
  # copied at once and recorded as one tree.
  put_tree() { # put_tree SOURCE_DIR TARGET_DIR
    if [ -e "$2" ]; then
      echo "$2 exists and was not installed by this program; not overwriting it" >&2
      exit 1
    fi
    mkdir_p "$(dirname "$2")"
    cp -R --no-preserve=ownership "$1" "$2"
    chmod -R u+rwX,go+rX,go-w "$2"
    trees+=("$2")
  }

  for link in "$prefix/bin/$NAME" "$share/applications/$APP_ID.desktop" "$share/mime/packages/$APP_ID.xml"; do
    if [ -e "$link" ] || [ -L "$link" ]; then
      echo "$link exists and was not installed by this program; not overwriting it" >&2
      exit 1
    fi
  done

  put "$bin" "$lib/$NAME" 755
  [ -d "$build/host/agent" ] && put_tree "$build/host/agent" "$lib/agent"
  mkdir_p "$prefix/bin"
  ln -s "../lib/$NAME/$NAME" "$prefix/bin/$NAME"
  files+=("$prefix/bin/$NAME")

  # The launcher runs the installed program, wherever the prefix is.
  local entry
  entry=$(mktemp)
  sed -e "s|^Exec=$NAME |Exec=\"$prefix/bin/$NAME\" |" -e "s|^TryExec=.*|TryExec=$prefix/bin/$NAME|" \
    "$root/host/desktop/$APP_ID.desktop" >"$entry"
  put "$entry" "$share/applications/$APP_ID.desktop" 644
  rm -f "$entry"
  put "$root/host/desktop/$APP_ID.xml" "$share/mime/packages/$APP_ID.xml" 644
  put "$root/host/desktop/$APP_ID.svg" "$share/icons/hicolor/scalable/apps/$APP_ID.svg" 644
  local png size
  for png in "$root"/host/desktop/icons/*/"$APP_ID.png"; do
    size=$(basename "$(dirname "$png")")
    put "$png" "$share/icons/hicolor/$size/apps/$APP_ID.png" 644
  done

  # Written by other work as it lands; installed when present.
  [ -f "$root/docs/guia-do-professor.md" ] && put "$root/docs/guia-do-professor.md" "$data/guia-do-professor.md" 644
  # The guide's pictures, where its links (img/…) expect them.
  [ -d "$root/docs/img" ] && put_tree "$root/docs/img" "$data/img"
  [ -d "$root/examples" ] && put_tree "$root/examples" "$data/examples"

  mkdir_p "$data"
  # Database files the refresh brings into being are ours to take away again.
  local caches=() cache
  local watch=("$share/applications/mimeinfo.cache" "$share/mime/mime.cache")
  local existed=()
  for cache in "${watch[@]}"; do [ -e "$cache" ] && existed+=("$cache"); done
  refresh
  for cache in "${watch[@]}"; do
    [ -e "$cache" ] && ! printf '%s\n' "${existed[@]}" | grep -qxF -- "$cache" && caches+=("$cache")
  done
  {
    echo "# Installed by $NAME; make uninstall removes these and nothing else."
    for f in "${files[@]}"; do printf 'file\t%s\n' "$f"; done
    for t in "${trees[@]}"; do printf 'tree\t%s\n' "$t"; done
    for d in "${dirs[@]}"; do printf 'dir\t%s\n' "$d"; done
    for c in "${caches[@]}"; do printf 'cache\t%s\n' "$c"; done
  } >"$manifest"
  echo "Installed under $prefix: run $prefix/bin/$NAME, or find Mirelto Graph Editor in the applications menu."
  case ":$PATH:" in *":$prefix/bin:"*) ;; *) echo "Note: $prefix/bin is not in PATH." ;; esac
}

do_uninstall() {
  if [ ! -f "$manifest" ]; then
    echo "nothing installed under $prefix (no $manifest)" >&2
    exit 1
  fi
  local kind path created=() caches=()
  while IFS=$'\t' read -r kind path; do
    case "$kind" in
      file) rm -f -- "$path" ;;
      tree) rm -rf -- "$path" ;;
      dir) created+=("$path") ;;
      cache) caches+=("$path") ;;
    esac
  done < <(grep -v '^#' "$manifest")
  rm -f -- "$manifest"
  refresh
  # Databases the install brought into being go with it, when they describe nothing else now.
  local c
  for c in "${caches[@]}"; do
    case "$c" in
      */applications/mimeinfo.cache)
        grep -qv -e '^\[MIME Cache\]$' -e '^$' "$c" 2>/dev/null || rm -f -- "$c"
        ;;
      */mime/mime.cache)
        if [ -z "$(ls -A "$share/mime/packages" 2>/dev/null)" ]; then
          mime_outputs | while IFS= read -r out; do rm -rf -- "${share:?}/mime/$out"; done
        fi
        ;;
    esac
  done
  for c in "${created[@]}"; do
    [ "$c" = "$share/icons/hicolor" ] && rm -f -- "$c/icon-theme.cache"
  done
  # Created folders, deepest first, where they are empty now.
  printf '%s\n' "${created[@]}" | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2- |
    while IFS= read -r d; do rmdir -- "$d" 2>/dev/null || true; done
  echo "Removed Mirelto Graph Editor from $prefix."
}

case "$action" in
  install) [ $# -eq 3 ] || usage; do_install "$3" ;;
  uninstall) do_uninstall ;;
  *) usage ;;
esac
