#pragma once

#include <string>

#include <velvomusic/api/CallReport.h>

#include "http/TransferFigures.h"

namespace velvo_service {

// The host's CallReport callable and the log lines of each call's start
// and end, for the gateway calls and the downloads alike.
//
// Cost when nobody listens: callReportWanted is two relaxed atomic loads,
// and a caller that sees false builds no report.
//
// Thread safety: all functions may be called from any thread. The host's
// callable is copied under a lock and called outside it, on the call's
// thread.

// The host's callable (empty: none); replaces the one before.
void setCallReportCallback(CallReportCallback callback);

// Whether a report of a call is wanted: by the host's callable, or by the
// log at info.
bool callReportWanted() noexcept;

// Copies the transfer's figures into `report`.
void fillTransfer(CallReport& report, const HttpUtils::TransferFigures& figures);

// The info line of a call's start: its operation, nonce and the scheme
// and host it goes to (never its path, query or headers).
void logCallStart(const std::string& operation, const std::string& nonce, const std::string& url);

// A call has ended and the host's callable has returned: logs the end
// with the report's figures (a warning when `failed`, else info) and hands
// the report to the host's callable. Whatever the callable throws ends
// here.
void finishCall(const CallReport& report, bool failed) noexcept;

// The report as one line of text ("searchMusic: code 401, http 401, ...").
std::string describeCall(const CallReport& report);

}  // namespace velvo_service
