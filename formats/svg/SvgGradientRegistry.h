#pragma once
// GradientRegistry: the gradients that one SVG output refers to, each printed once in "defs"
// under "SVG::Gradient<n>"; equal gradients (numbers within 1e-6, equal stops) share an id.

#include "formats/svg/SvgGradient.h"

#include <QByteArray>

#include <map>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace SVG {

class GradientRegistry
{
public:
    // The gradient's id; empty for a kind other than linear or radial.
    QByteArray RegisterGradient(const Gradient& gradient);
    bool Empty() const { return m_gradients.empty(); }
    const std::map<QByteArray, Gradient>& Gradients() const { return m_gradients; }

private:
    std::map<QByteArray, Gradient> m_gradients;  // byte-wise order of the ids
};

}  // namespace SVG
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
