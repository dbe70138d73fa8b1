// libFuzzer entry: any byte block handed to the profile reader must be refused or read without
// touching memory outside it; whatever is read must also write back.
#include "cmm/engine/Profile.h"

#include <QBuffer>
#include <QLoggingCategory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("lib.cmm=false"));
        return true;
    }();
    (void)quiet;
    Orvex::CMM::cProfile::ptr_t p(new Orvex::CMM::cProfile);
    if (p->fromMemoryBlock(data, qint64(size))) {
        QByteArray out;
        QBuffer buffer(&out);
        p->save(buffer);
        p->description();
    }
    return 0;
}
