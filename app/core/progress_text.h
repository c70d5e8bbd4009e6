#pragma once
// What the main window shows for the document's progress reports: the
// localised word of each kind, the status-bar text of loads, and which kinds
// use the progress window.
#include "core/document.h"

#include <string>

namespace orlenza {

// Constant name of the word for a progress kind: "Loading", "Saving" or "Creating".
const char* ProgressWordConstant(TdtpProgressType type);

// Kinds reported in the status bar (loading a document, the creator).
bool ProgressUsesStatusText(TdtpProgressType type);
// Kinds shown in the progress window (creating, loading and saving files).
bool ProgressUsesWindow(TdtpProgressType type);

// Status text of a status-bar kind: "word : count of total (p%)..." while the
// fraction is below 1, "word pageCaption count / total (p%)..." at the end.
std::string ProgressStatusText(const std::string& word, const std::string& pageCaption, int count, int total,
                               float fraction);

// Gauge value 0..100 for a count of a total (0 for a non-positive total).
int ProgressGaugePercent(int count, int total);

} // namespace orlenza
