#pragma once

// Where a code came from, for its words (VelvoMusicWrapper::codeText): the
// same number means one thing as a gateway call's answer and another as a
// download's outcome (a 401 is the call's signature for one, the file
// address for the other; 6 is a libcurl code only for a download).
enum class CodeContext : int {
  GatewayCall = 0,  // a list callable's code, or a download refused by its endpoint's answer
  Download = 1,     // onComplete's code of a download whose transfer was tried
};
