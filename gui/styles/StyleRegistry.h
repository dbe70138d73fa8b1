#pragma once

#include <QString>
#include <QStringList>

class QComboBox;
class QStyle;

// The style registry: the fixed names of the system's styles, creation by name, the mapping of a
// stored name onto the family the product offers (the shadow styles; "ModernDarkShadow" is the
// default), the two lists of the options dialog and the tests of which style family is active.
// Names compare exactly and case-sensitively. GUI thread only.
//
// Widget code: isModernShadowStyle is isShadowStyle.

namespace Orvex::Style {

// "OrvexStyle", "MidStyle", "DarkStyle", "ModernStyle", "ModernGray", "ModernDarkShadow",
// "ModernLightShadow", "ModernMidShadow" (the older proxy style is not offered).
QStringList styleNames();
// A new style owned by the caller; any name outside the table gives an OrvexStyle.
QStyle* createStyle(const QString& name);
QString defaultStyleName();
bool isCurrentFamilyStyle(const QString& name);
QString familyStyleName(const QString& name);
void fillStyleList(QComboBox* box);
void fillScaleList(QComboBox* box);

// The start-up selection: "Style" (empty by default) mapped onto the family, created and
// installed with "UIScale" (the automatic scale by default) through setUiScale. Returns the
// installed style, owned by the application.
QStyle* installStyleFromSettings();

bool isModernStyle();
bool isShadowStyle();
bool isNewLook();

} // namespace Orvex::Style
