/*
 * Rewrites the orientation inside an XMP packet by text search, without parsing the XML.
 * UprightXmpPacket looks for the property name, valueStart steps from there to the value, and the
 * digits found become a single 1; MakeXmpUpright runs this on the packet in the metadata tree and
 * stores the result.
 */
#include "formats/framework/XmpOrientation.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

int skipBlanks(const QByteArray& s, int i)
{
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n'))
        ++i;
    return i;
}

// Where the value of the property named at `at` begins (after `="`, `='` or `>`), else -1.
int valueStart(const QByteArray& s, int at)
{
    int i = skipBlanks(s, at);
    if (i < s.size() && s[i] == '>')
        return skipBlanks(s, i + 1);
    if (i >= s.size() || s[i] != '=')
        return -1;
    i = skipBlanks(s, i + 1);
    return i < s.size() && (s[i] == '"' || s[i] == '\'') ? skipBlanks(s, i + 1) : -1;
}

}  // namespace

QByteArray UprightXmpPacket(QByteArray packet)
{
    static const QByteArray name("tiff:Orientation");
    for (int at = packet.indexOf(name); at >= 0; at = packet.indexOf(name, at + 1)) {
        const int from = valueStart(packet, at + name.size());
        if (from < 0)
            continue;
        int to = from;
        while (to < packet.size() && packet[to] >= '0' && packet[to] <= '9')
            ++to;
        // A closing tag matches the name too; with no digit after its `>` it stays as it is.
        // Digits are replaced as one run, so 6 and 06 both become 1.
        if (to > from)
            packet.replace(from, to - from, "1");
    }
    return packet;
}

void MakeXmpUpright(const ContainerNode::ptr_t& root)
{
    const ContainerNode::ptr_t xmp = root->FindChild("XMP");
    const DataNode::ptr_t packet = xmp->FindDataNode("XMLPacket");
    if (!packet->name().isEmpty())
        packet->SetValue(UprightXmpPacket(packet->GetValueAt(0).toByteArray()));
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
