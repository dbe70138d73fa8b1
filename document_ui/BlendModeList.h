#pragma once
// The blend-mode combo box of the blend options, filled from the blend-mode table.

class QComboBox;

namespace Orvex::Document {

// Fills a blend-mode combo box (item data: the mode id at Qt::UserRole, the hint at UserRole + 1),
// adapting a box filled before in place, and selects `currentMode` (item 0 when it is not
// offered). Pass Through only with allowPassThrough, Dissolve unless withoutDissolve. GUI thread.
void FillBlendModeList(QComboBox* box, bool allowPassThrough, bool withoutDissolve, int currentMode);
void FillBlendModeList(QComboBox* box, bool allowPassThrough, int currentMode);

} // namespace Orvex::Document
