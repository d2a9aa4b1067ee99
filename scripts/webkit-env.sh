# Sourced: WebKitGTK sandboxes its web process with bubblewrap; where this
# machine cannot create the namespaces it needs, the web process would abort,
# so the sandbox is turned off for this run only (never in shipped defaults).
if ! command -v bwrap >/dev/null 2>&1 || ! bwrap --ro-bind / / --unshare-all true >/dev/null 2>&1; then
  export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
fi
