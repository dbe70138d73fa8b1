#pragma once
// EngineDataParser: the text engine's PDF-like data ("<< /Key value ... >>", "[ ... ]", names,
// parenthesised strings, numbers, true and false) in raw-data descriptor items ("EngineData" of
// a type tool object) and the document's "Txt2" block, as a metadata tree: a dictionary is a
// container named by its key, a string or word a data node named by the current key (QString;
// int, double, bool or the word's bytes); an array under a key a data node with its string and
// word elements and a container whose dictionary elements are named "[0]", "[1]", ... (an array
// inside an array is such an element too, its values in a data node of the element's name).
//
// The parser reads only the bytes it is given and raises no error: unbalanced input ends at the
// end of the data, a surplus ">>" ends the dictionary early, and nesting deeper than 64 levels
// or a dictionary or array of more than 1 << 20 entries ends the parse with what was read.

#include "document/metadata/MetaInfoTree.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace Orvex {
namespace Document {
namespace FileFormat {

class EngineDataParser
{
public:
    // The `length` bytes of `data` from `start` (cut to the data's end).
    EngineDataParser(const QByteArray& data, qint64 start, qint64 length);

    // The outermost dictionary under `name` attached to `target`; nothing when the data does
    // not begin with a token.
    void Parse(const QByteArray& name, const ContainerNode::ptr_t& target);

    // Token codes.
    enum Token { Other = 0, OpenString = 1, OpenArray = 2, CloseArray = 3, Less = 4, Greater = 5,
                 OpenDict = 6, CloseDict = 7, Name = 9, DoubleSlash = 10, Word = 12 };

private:
    ContainerNode::ptr_t ParseDictionary(QByteArray key, int depth);
    void ParseArray(const QByteArray& key, const ContainerNode::ptr_t& target, int depth);
    int nextToken();
    QString ReadString();
    QVariant ReadScalar();
    QByteArray readWord();
    bool more() const { return pos_ < end_; }
    // Ends the parse: what was read stays.
    void stop()
    {
        stopped_ = true;
        pos_ = end_;
    }
    int get() { return pos_ < end_ ? quint8(data_[int(pos_++)]) : (++pos_, -1); }
    // Puts the byte just taken back.
    void UngetByte() { --pos_; }

    const QByteArray& data_;
    qint64 pos_;
    qint64 end_;
    bool stopped_ = false;
};

// One value of a data node by the usual conversions; an index past the last value (or the
// empty node of a missing name) gives false, an empty array, 0.0 or 0.
bool NodeBoolAt(const DataNode::ptr_t& node, int index);
QByteArray NodeByteArrayAt(const DataNode::ptr_t& node, int index);
double NodeDoubleAt(const DataNode::ptr_t& node, int index);
int NodeIntAt(const DataNode::ptr_t& node, int index);
unsigned NodeUIntAt(const DataNode::ptr_t& node, int index);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
