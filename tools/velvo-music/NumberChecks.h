#pragma once

#include <CLI/CLI.hpp>

namespace velvo_cli {

// Checks of numeric options whose refusal names the accepted values in
// words ("--timeout: 'abc' is not a number above 0"), where CLI11's own
// range checks print the limits of a double in full.
CLI::Validator numberAboveZero();
CLI::Validator wholeNumberFromZero();
// A page number or a page size.
CLI::Validator wholeNumberFromOne();
// A size in bytes from 0, once CLI::AsSizeValue has turned "2G" into bytes.
CLI::Validator sizeFromZero();

}  // namespace velvo_cli
