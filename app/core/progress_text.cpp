/*
 * Maps the document's progress kinds to the word, status-bar text and gauge value the main window
 * shows; these are plain functions with no shared state.
 */
#include "core/progress_text.h"

#include "base/numbers.h"

#include <algorithm>
#include <cstdio>

namespace orlenza {

const char* ProgressWordConstant(TdtpProgressType type) {
    switch (type) {
    case ptLoad:
    case ptLoadFile: return "Loading";
    case ptSave:
    case ptPrint:
    case ptSaveFile: return "Saving";
    case ptCreate:
    case ptCreate2:
    case ptWizard: return "Creating";
    // Printing to a file has no word and gets the empty string.
    case ptPrintFile: break;
    }
    return "";
}

bool ProgressUsesStatusText(TdtpProgressType type) { return type == ptLoad || type == ptWizard; }

bool ProgressUsesWindow(TdtpProgressType type) {
    return type == ptCreate || type == ptCreate2 || type == ptLoadFile || type == ptSaveFile;
}

std::string ProgressStatusText(const std::string& word, const std::string& pageCaption, int count, int total,
                               float fraction) {
    int percent = RoundInt(double(fraction) * 100);
    char buf[128];
    // Example: "Loading", 3 of 10 at 0.3 gives "Loading : 3 of 10 (30%)..."; at 1, with the
    // caption "Cover", it gives "Loading Cover 10 / 10 (100%)...".
    if (fraction < 1) {
        std::snprintf(buf, sizeof buf, " : %d of %d (%d%%)...", count, total, percent);
        return word + buf;
    }
    std::snprintf(buf, sizeof buf, " %d / %d (%d%%)...", count, total, percent);
    return word + " " + pageCaption + buf;
}

int ProgressGaugePercent(int count, int total) {
    if (total <= 0) return 0;
    // A count beyond the total, or below 0, is held to 0..100.
    return std::clamp(RoundInt(double(count) * 100.0 / total), 0, 100);
}

} // namespace orlenza
