// `ulmok-inspect asset`: answers one request on the local asset origin from
// the compiled asset store, exactly as a browser view would receive it.
#pragma once

namespace ulmok::app {

// argv[0] names the subcommand ("asset"); the options and the request path
// or URL follow. Prints one JSON line describing the response, or with
// --body the body's bytes alone. Returns 2 with a usage text on bad arguments.
int inspectAsset(int argc, char** argv);

}  // namespace ulmok::app
