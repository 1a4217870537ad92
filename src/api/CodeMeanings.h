#pragma once

#include <velvomusic/api/CodeContext.h>

namespace velvo_api {

// The one table of what a code means, for hosts (codeText, velvo_code_text)
// and the command-line tool: the library's own codes, the C interface's
// results, HTTP statuses and the service's answer codes named like them,
// and libcurl's result codes of a download, each with short words and,
// where it helps, what to check. Static text, never null; any thread.
const char* codeMeaning(int code, CodeContext context) noexcept;

// For a code whose context is not known: the gateway call's words where
// they say something of their own, else a download's, else the gateway
// call's general words.
const char* codeMeaningAnyContext(int code) noexcept;

}  // namespace velvo_api
