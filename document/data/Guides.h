#pragma once
// Guides as the document stores them: the value "Guidelines" of the metadata section "/ORVEX",
// one "x:y:angle;" per guide in list order (numbers in the general format with 6 significant
// digits, "." as decimal point). The view's guide tool keeps its own records of them; this is the
// one reading and writing of the stored form.

#include <QString>

#include <vector>

namespace Orvex::Document {

struct sGuide
{
    double x = 0.0, y = 0.0;  // a point on the guide, image pixels
    float angle = 0.0f;       // degrees, -180 to 180

    bool operator==(const sGuide& o) const { return x == o.x && y == o.y && angle == o.angle; }
};

QString GuideText(const sGuide& guide);
QString GuidesText(const std::vector<sGuide>& guides);
// Parts that do not give exactly three numbers are skipped; angles are brought into -180 to 180.
void ParseGuides(const QString& text, std::vector<sGuide>& out);

} // namespace Orvex::Document
