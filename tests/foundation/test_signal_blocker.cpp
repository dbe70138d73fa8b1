/*
 * Checks that blocking the signals of several QObjects and restoring them later undoes only what
 * the block itself changed. The blocking calls return a list of the objects they blocked, and
 * restoreSignals() works from that list and empties it.
 */
#include "foundation/SignalBlocker.h"

#include <gtest/gtest.h>

#include <QObject>

using namespace Orvex;

TEST(SignalBlocker, RestoresOnlyWhatItBlocked)
{
    QObject a, b, alreadyBlocked;
    alreadyBlocked.blockSignals(true);
    BlockedSignals blocked = blockSignalsOfAll({&a, nullptr, &alreadyBlocked, &b});
    // Of four entries only a and b count: the null and the already blocked object are left out.
    EXPECT_EQ(blocked.size(), 2);
    EXPECT_TRUE(a.signalsBlocked() && b.signalsBlocked());
    restoreSignals(blocked);
    EXPECT_TRUE(blocked.isEmpty());
    EXPECT_FALSE(a.signalsBlocked());
    EXPECT_FALSE(b.signalsBlocked());
    EXPECT_TRUE(alreadyBlocked.signalsBlocked()); // someone else's block stays

    EXPECT_TRUE(blockSignalsOf(nullptr).isEmpty());
    BlockedSignals again = blockSignalsOf(&alreadyBlocked);
    EXPECT_TRUE(again.isEmpty());
}

TEST(SignalBlocker, DeletedObjectsAreSkipped)
{
    auto* gone = new QObject;
    QObject kept;
    BlockedSignals blocked = blockSignalsOfAll({gone, &kept});
    // The list must notice this deletion, or the restore would touch a dead object.
    delete gone;
    restoreSignals(blocked);
    EXPECT_FALSE(kept.signalsBlocked());
}

TEST(SignalBlocker, BlockedObjectsEmitNothing)
{
    QObject sender;
    int names = 0;
    QObject::connect(&sender, &QObject::objectNameChanged, [&] { ++names; });
    BlockedSignals blocked = blockSignalsOf(&sender);
    sender.setObjectName("quiet");
    restoreSignals(blocked);
    sender.setObjectName("heard");
    // The first change is dropped, not queued for the restore.
    EXPECT_EQ(names, 1);
}
