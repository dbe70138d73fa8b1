/*
 * Takes a host call from do_entrypoint() to its result. After the entry checks, runEntry() loads
 * the call's values into hostCall(), and thread_body() runs the selector, on a worker thread or on
 * the host's own. While a worker runs, the calling thread wakes about every 50 ms to pass progress
 * to the host. Exceptions and faults in a selector end as a result code in hostCall(), from where
 * runEntry() copies data and result back to the host.
 */
#include "bridge/host/HostEntry.h"

#include "bridge/host/HostCallState.h"
#include "bridge/host/HostCrashDumps.h"
#include "bridge/host/ThunkMachine.h"
#include "bridge/host/ThunkSelectors.h"
#include "bridge/hostapi/FilterHostApi.h"
#include "bridge/rpc/RpcAssert.h"
#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/RpcMasterBroker.h"
#include "bridge/rpc/RpcMessages.h"
#include "bridge/rpc/RpcText.h"
#include "bridge/rpc/SimpleMsgBase.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <pthread.h>
#include <semaphore.h>
#include <stdexcept>
#include <string>
#include <sys/syscall.h>
#include <time.h>
#include <typeinfo>
#include <unistd.h>

namespace Orvex {
namespace Thunk {

using namespace HostApi;
using RPC::log_message;
using RPC::show_error_box;

namespace {

constexpr uint32_t kXaraSig = 0x20455058;

// Valid only outside About, where the same pointer holds an AboutRecord.
FilterRecord* filterRecord()
{
    return static_cast<FilterRecord*>(hostCall().currentFilterRecord);
}

// In the filter interface empty rectangles tell the host that no more pixels are wanted, which
// ends its round of Continue calls. Both the 16-bit and the 32-bit sets are emptied, as the host
// may read either.
void clearHostRects()
{
    FilterRecord* r = filterRecord();
    r->inRect = r->outRect = r->maskRect = Rect16{0, 0, 0, 0};
    if (BigDocumentStruct* big = r->bigDocumentData)
        big->inRect32 = big->outRect32 = big->maskRect32 = VRect{0, 0, 0, 0};
}

// About has no FilterRecord to send, so a 40-byte message carries just the data word and the
// result, at the same offsets 8 and 16 as in the full image. The plug-in's requests are served
// only if that message went out; a failed send throws and ends in thunkExceptionHandler().
void aboutSelector()
{
    postEvent(ThunkEvent::About);
    RPC::SimpleMsgBase about(40);
    about.set<int64_t>(8, int64_t(hostCall().currentData));
    about.set<int16_t>(16, hostCall().currentResult);
    log_message("processSelector %d [%d]\n", 5, 40);
    if (!RPC::RpcMasterBroker::instance().send_message(RPC::M2S_About, about))
        throw std::runtime_error("Selector: call error");
    processSelector();
}

// The event goes to the machine before the message goes to the plug-in process.
void workSelector(ThunkEvent event, int id)
{
    postEvent(event);
    processWorkSelector(id);
}

void parametersSelector()
{
    workSelector(ThunkEvent::Parameters, RPC::M2S_Parameters);
}

void prepareSelector()
{
    workSelector(ThunkEvent::Prepare, RPC::M2S_Prepare);
}

void startSelector()
{
    workSelector(ThunkEvent::Start, RPC::M2S_Start);
}

void finishSelector()
{
    workSelector(ThunkEvent::Finish, RPC::M2S_Finish);
}

void no32BitCoordinates()
{
    if (BigDocumentStruct* big = filterRecord()->bigDocumentData)
        big->PluginUsing32BitCoordinates = 0;
}

// Must be called from inside a catch block, since the bare throw raises the current exception
// again to sort it by type. A silent_exception is only logged, while the others show an error box.
// An error result that is already set is kept; only noErr is replaced.
void thunkExceptionHandler()
{
    log_message("thunkExceptionHandler()...started\n");
    try {
        throw;
    } catch (const silent_exception& e) {
        log_message("!!! silent_exception: %s\n", e.what());
    } catch (const std::exception& e) {
        show_error_box("%s: %s\n", typeid(e).name(), e.what());
    } catch (const char* text) {
        show_error_box("exception: %s\n", text);
    } catch (...) {
        show_error_box("Unknown exception raised");
    }
    // A failed selector is never reported to the host as a success.
    if (hostCall().currentResult == noErr)
        hostCall().currentResult = filterBadParameters;
    killThunkMachine();
    log_message("thunkExceptionHandler()...finished\n");
}

// The whole filter run happens inside Start: the Start message, then empty rectangles, then the
// Finish message. The host's later Finish therefore has nothing left to send, and Continue only
// empties the rectangles again. An unknown selector throws and is answered as an error by
// selectorSwitch().
void runSelector(int16_t selector)
{
    switch (selector) {
    case filterSelectorAbout: aboutSelector(); break;
    case filterSelectorParameters: parametersSelector(); break;
    case filterSelectorPrepare:
        no32BitCoordinates();
        prepareSelector();
        break;
    case filterSelectorStart:
        no32BitCoordinates();
        startSelector();
        clearHostRects();
        finishSelector();
        break;
    case filterSelectorContinue: clearHostRects(); break;
    case filterSelectorFinish: break;
    default: throw std::runtime_error("Unknown selector");
    }
}

void selectorSwitch(int16_t selector)
{
    log_message("selectorSwitch(%d)\n", selector);
    try {
        runSelector(selector);
        log_message("return from selector\n");
    } catch (...) {
        // The rectangles belong to a FilterRecord; in About the block is another type and must not
        // be written through this one.
        if (selector != filterSelectorAbout)
            clearHostRects();
        thunkExceptionHandler();
    }
}

// Last stop for faults and for exceptions that got past thunkExceptionHandler(). While the flag it
// raises stands, runEntry() answers further calls with filterBadParameters and starts nothing.
void sehHandler()
{
    hostCall().fatalErrorFlag.exchange(true);
    show_error_box("SEH exception raised");
    hostCall().currentResult = filterBadParameters;
    // The plug-in process and the pad must not outlive the failed call.
    abandonThunkMachine();
}

// The selector travels inside the pointer value itself, because runGuarded() passes a single
// void*; nothing is allocated or dereferenced.
void guardedSwitch(void* argument)
{
    const int16_t selector = int16_t(reinterpret_cast<intptr_t>(argument));
    try {
        selectorSwitch(selector);
    } catch (...) {
        // What escapes the exception handler meets the fault guard's handler, without a dump.
        sehHandler();
    }
}

void thread_body(int16_t selector)
{
    // The dump folder and name must be configured before runGuarded(), which may need them at
    // once.
    installCrashHandler();
    log_message("___ thread_body: enter ___\n");
    if (!runGuarded(guardedSwitch, reinterpret_cast<void*>(intptr_t(selector))))
        sehHandler();
    log_message("___ thread_body: exit ___\n");
    removeCrashHandler();
}

// Lives on the stack of runOnWorker(), which therefore must not return before the thread has
// ended.
struct sWorker
{
    int16_t selector;
    sem_t done;
};

void* workerMain(void* argument)
{
    sWorker* w = static_cast<sWorker*>(argument);
    thread_body(w->selector);
    // The worker's last use of w. The selector's outcome is not passed here but left in
    // hostCall().
    sem_post(&w->done);
    return nullptr;
}

void relayProgress()
{
    sHostCallState& s = hostCall();
    if (!s.progressPending.load())
        return;
    // Runs on the thread the host called in on, so its progressProc is not entered from the
    // worker. An AboutRecord is not read for a proc; the report is then just dropped.
    FilterRecord* r = s.aboutCall ? nullptr : filterRecord();
    if (r && r->progressProc)
        r->progressProc(s.progressDone.load(), s.progressTotal.load());
    s.progressPending.exchange(false);
}

bool waitSlice(sem_t* done, int ms)
{
    // sem_timedwait() takes an absolute time, with nanoseconds below one second. From 980000000
    // ns, 50 ms give 1030000000, which carries to one second more and 30000000 ns.
    timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_nsec += long(ms) * 1000000L;
    deadline.tv_sec += deadline.tv_nsec / 1000000000L;
    deadline.tv_nsec %= 1000000000L;
    // A signal restarts the wait with the same deadline, so interruptions do not lengthen the
    // slice. False means that time ran out or the wait failed.
    while (sem_timedwait(done, &deadline) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

void runOnWorker(int16_t selector)
{
    sWorker w{selector, {}};
    sem_init(&w.done, 0, 0);
    pthread_t thread;
    const int rc = pthread_create(&thread, nullptr, workerMain, &w);
    // Without a thread the selector still runs, on the host's thread, but then no progress is
    // relayed during it.
    if (rc != 0) {
        log_message("### Error starting worker thread [%d]\n", rc);
        sem_destroy(&w.done);
        thread_body(selector);
        return;
    }
    log_message("___ started worker thread %lu\n", static_cast<unsigned long>(thread));
    do
        relayProgress();
    while (!waitSlice(&w.done, 50));
    // The semaphore may be destroyed only after the join: the worker can still be inside
    // sem_post() when the wait here returns.
    pthread_join(thread, nullptr);
    sem_destroy(&w.done);
    log_message("___ worker thread finished\n");
}

bool channelPortsUsable(const FilterRecord& r)
{
    // The order of the tests matters: version and count are checked before the procs are read,
    // since a shorter table need not contain them.
    const ChannelPortProcs* p = r.channelPortProcs;
    return p && p->channelPortProcsVersion >= 1 && p->numChannelPortProcs >= 3 && p->readPixelsProc &&
           p->writeBasePixelsProc && p->readPortForWritePortProc && r.documentInfo &&
           r.documentInfo->targetCompositeChannels;
}

// The first Start call that gets here settles the mode as 1 or 2, and later calls return at once.
// Usability is tested first, so the host's signature counts only for a record that has working
// ports.
void decideChannelPorts(const FilterRecord& r)
{
    int32_t& mode = hostCall().channelPortsMode;
    if (mode != 0)
        return;
    if (!channelPortsUsable(r)) {
        log_message("* channels: disabled (unknown host)\n");
        mode = 1;
    } else if (r.hostSig >= 0x50535030 && r.hostSig <= 0x50535046) {
        log_message("* channels: disabled (PaintShopPro)\n");
        mode = 1;
    } else if (!r.reservedAfterBigDocument) {
        log_message("* channels: disabled (PS version < 10)\n");
        mode = 1;
    } else {
        log_message("* channels, hostSig: 0x%08X, 8BIM = 0x%08X\n", r.hostSig, 0x3842494Du);
        mode = 2;
    }
}

// False when the Start call is refused.
bool startChecks(const FilterRecord& r, int16_t* result)
{
    decideChannelPorts(r);
    // The way is decided once, but a later record may lack the ports: its pixels then take
    // advanceState, or the call is refused, as the first call would have been.
    const bool ports = hostCall().channelPortsMode == 2 && channelPortsUsable(r);
    if (hostCall().channelPortsMode == 2 && !ports)
        log_message("* channels: none in this record\n");
    // Either way of reaching the pixels is enough. With mode 2 and a record that lacks the ports,
    // an advanceState proc still lets the call through; *result is written only on refusal.
    if (ports || r.advanceState)
        return true;
    show_error_box("Host doesn't support advanceState() callback");
    *result = filterBadMode;
    return false;
}

bool hostIsPainter()
{
    char path[261];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return false;
    // readlink() adds no terminating zero, so the string is built from the returned length. The
    // search covers the whole path, folder names included, after lowering the ASCII letters.
    std::string lower(path, size_t(n));
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower.find("painter") != std::string::npos;
}

// True for Xara.
bool hostThreading(int16_t selector, void* block)
{
    sHostCallState& s = hostCall();
    s.useWorkerThread = true;
    // An AboutRecord is not read for a hostSig; 0 stands in, so About can lose its worker thread
    // only through the test of the executable's path.
    const uint32_t sig = selector == filterSelectorAbout ? 0 : static_cast<FilterRecord*>(block)->hostSig;
    log_message("hostSig = %s\n", RPC::code_to_log_text(sig).c_str());
    if (sig == kXaraSig) {
        log_message("Xara detected\n");
        s.useWorkerThread = false;
        return true;
    }
    if (hostIsPainter()) {
        log_message("Corel Painter detected\n");
        s.useWorkerThread = false;
    }
    return false;
}

// A host that passes no parameter block, or nowhere for the data word or the result, gives
// nothing to work on or to answer into. One pad, one plug-in process: a host that calls again
// before the call under way returned (from its progress proc, its advanceState, another of its
// threads) would break that call and end the module. Both are refused before anything starts,
// and the module stays as it was; otherwise the call is marked as under way.
bool refusedAtEntry(int16_t selector, void* block, intptr_t* data, int16_t* result)
{
    if (!block || !data || !result) {
        log_message("* Thunk do_entrypoint( %d ) : no %s\n", selector,
                    !block ? "parameter block" : !data ? "data word" : "result");
        if (result)
            *result = filterBadParameters;
        return true;
    }
    // Testing and marking are one atomic step, so of two threads arriving together only one gets
    // through.
    if (hostCall().inEntry.exchange(true)) {
        log_message("* Thunk do_entrypoint( %d ) : a call is already under way\n", selector);
        *result = filterBadParameters;
        return true;
    }
    return false;
}

void runEntry(int16_t selector, void* block, intptr_t* data, int16_t* result)
{
    sHostCallState& s = hostCall();
    log_message("* Thunk do_entrypoint( %d, pFR, %d, %d )\n", selector, int(*data), *result);
    log_message("* entrypoint # = %d.\n", s.entryPointIndex);
    if (s.fatalErrorFlag.load()) {
        log_message("*** fatal error flag raised ***\n");
        *result = filterBadParameters;
        return;
    }
    // Comes before the call's values are stored, so a refused Start leaves the current record, the
    // data word and the previous call's values alone.
    if (selector == filterSelectorStart && !startChecks(*static_cast<FilterRecord*>(block), result))
        return;
    s.currentFilterRecord = block;
    s.aboutCall = selector == filterSelectorAbout;
    // aboutCall is tested first, which keeps an AboutRecord from being read as a FilterRecord.
    s.channelPortsNow =
        !s.aboutCall && s.channelPortsMode == 2 && channelPortsUsable(*static_cast<FilterRecord*>(block));
    s.currentData = *data;
    s.currentResult = *result;
    s.parentWindow = 0;  // no host windows here
    hostThreading(selector, block);
    // Drops a report that the previous call's worker posted after the last relay, so that it does
    // not show up in this call.
    s.progressPending.exchange(false);
    if (s.useWorkerThread) {
        runOnWorker(selector);
    } else {
        log_message("### Threading disabled\n");
        thread_body(selector);
    }
    log_message("... drop_parent_watch() ...\n");
    *data = s.currentData;
    *result = s.currentResult;
    log_message("do_entrypoint(%d) : result = %d\n", selector, *result);
}

}  // namespace

void do_entrypoint(int16_t selector, void* block, intptr_t* data, int16_t* result)
{
    RPC::roleLetter = 'M';
    if (refusedAtEntry(selector, block, data, result))
        return;
    // Built only after the entry check passed: a refused nested call must not clear the mark of
    // the call still running. The destructor clears it on every way out of runEntry(), an
    // exception included.
    struct sLeave
    {
        ~sLeave() { hostCall().inEntry = false; }
    } leave;
    runEntry(selector, block, data, result);
}

void moduleAttached(void* moduleHandle)
{
    hostCall().moduleHandle = moduleHandle;
    RPC::roleLetter = 'M';
    log_message("DLL_PROCESS_ATTACH:\n");
}

void moduleDetached()
{
    hostCall().moduleHandle = nullptr;
    // the host keeps running without this module's code
    uninstallCrashHandler();
    log_message("DLL_PROCESS_DETACH:\n");
}

}  // namespace Thunk
}  // namespace Orvex
