#include "bridge/host/ThunkMachine.h"

#include "bridge/host/HostCallState.h"
#include "bridge/host/SuiteRequests.h"
#include "bridge/rpc/RpcChildControl.h"
#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/RpcMasterBroker.h"
#include "bridge/rpc/RpcMessages.h"
#include "bridge/rpc/SimpleMsgBase.h"

#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/event.hpp>
#include <boost/statechart/simple_state.hpp>
#include <boost/statechart/state_machine.hpp>
#include <boost/statechart/termination.hpp>
#include <boost/statechart/transition.hpp>

#include <memory>
#include <new>
#include <stdexcept>

namespace Orvex {
namespace Thunk {

namespace sc = boost::statechart;
namespace mpl = boost::mpl;
using RPC::log_message;

// A named namespace: clang refuses state-chart event types without linkage.
namespace machine {

struct Ev_About : sc::event<Ev_About> {};
struct Ev_Parameters : sc::event<Ev_Parameters> {};
struct Ev_Prepare : sc::event<Ev_Prepare> {};
struct Ev_Start : sc::event<Ev_Start> {};
struct Ev_Finish : sc::event<Ev_Finish> {};
struct Ev_Return : sc::event<Ev_Return> {};

struct State_Active;
struct State_Idle;
struct State_Entrypoint;
struct State_About;
struct State_Parameters;
struct State_Prepare;
struct State_Start;
struct State_Finish;

struct ThunkMachine : sc::state_machine<ThunkMachine, State_Active>
{
    void unconsumed_event(const sc::event_base&) { throw std::runtime_error("Master: Unconsumed event"); }
};

struct State_Active : sc::simple_state<State_Active, ThunkMachine, State_Idle>
{
    State_Active()
    {
        log_message("Master: State_Active : enter\n");
        RPC::RpcMasterBroker& broker = RPC::RpcMasterBroker::instance();
        if (!broker.initBroker())
            throw std::runtime_error("Error initializing broker");
        if (!RPC::ChildControl::launchChild())
            throw std::runtime_error("Error launching child process: " + RPC::ChildControl::childName());
        if (!broker.connectToChild(hostCall().entryPointIndex))
            throw std::runtime_error("Error connecting to child");
        log_message("Master: State_Active : exit\n");
    }
    ~State_Active()
    {
        log_message("Master: ~State_Active...\n");
        RPC::RpcMasterBroker& broker = RPC::RpcMasterBroker::instance();
        broker.disconnectFromChild();
        RPC::ChildControl::doneChild();
        broker.doneBroker();
        // one plug-in process serves one run: what it did not release it never will
        releaseHeldSuites();
        log_message("Master: ~State_Active : exit\n");
    }
};

// A state that logs its entry and exit.
template <class Derived, class Context, class Inner = mpl::list<>>
struct LoggedState : sc::simple_state<Derived, Context, Inner>
{
    LoggedState() { log_message("Master: %s : enter\n", Derived::name()); }
    ~LoggedState() { log_message("Master: %s : exit\n", Derived::name()); }
};

struct State_Idle : LoggedState<State_Idle, State_Active>
{
    static const char* name() { return "State_Idle"; }
    using reactions = mpl::list<sc::transition<Ev_About, State_About>, sc::transition<Ev_Parameters, State_Parameters>,
                                sc::transition<Ev_Prepare, State_Prepare>, sc::transition<Ev_Start, State_Start>,
                                sc::transition<Ev_Finish, State_Finish>>;
};

struct State_Entrypoint : LoggedState<State_Entrypoint, State_Active, State_Start>
{
    static const char* name() { return "State_Entrypoint"; }
};

struct State_About : LoggedState<State_About, State_Entrypoint>
{
    static const char* name() { return "State_About"; }
    using reactions = sc::termination<Ev_Return>;
    void exit()
    {
        RPC::RpcMasterBroker& broker = RPC::RpcMasterBroker::instance();
        if (!broker.pad() || broker.message_code() != RPC::S2M_Return)
            throw std::runtime_error("Selector:return error");
        RPC::SimpleMsgBase ret(24);
        ret.load(*broker.pad());
        hostCall().currentData = intptr_t(ret.get<int64_t>(8));
        hostCall().currentResult = ret.get<int16_t>(16);
    }
};

struct State_Parameters : LoggedState<State_Parameters, State_Entrypoint>
{
    static const char* name() { return "State_Parameters"; }
    using reactions = sc::transition<Ev_Return, State_Idle>;
};

struct State_Prepare : LoggedState<State_Prepare, State_Entrypoint>
{
    static const char* name() { return "State_Prepare"; }
    using reactions = sc::transition<Ev_Return, State_Idle>;
};

struct State_Start : LoggedState<State_Start, State_Entrypoint>
{
    static const char* name() { return "State_Start"; }
    using reactions = sc::transition<Ev_Return, State_Idle>;
};

struct State_Finish : LoggedState<State_Finish, State_Entrypoint>
{
    static const char* name() { return "State_Finish"; }
    using reactions = sc::termination<Ev_Return>;
};

// Never destroyed: a machine still running when the host unloads the module or exits (after
// Prepare, say) is left as it is, and its plug-in process watches the host itself. Ended with the
// module's static objects, it would stop that process through a broker already gone.
// Built in the module's own storage, not on the heap: a host that loads the module again gets
// a fresh one and the one before is not lost with the module's data.
alignas(std::unique_ptr<ThunkMachine>) unsigned char g_machineSlot[sizeof(std::unique_ptr<ThunkMachine>)];
std::unique_ptr<ThunkMachine>& g_machine = *::new (g_machineSlot) std::unique_ptr<ThunkMachine>;

ThunkMachine& initThunkMachine()
{
    if (g_machine)
        return *g_machine;
    g_machine.reset(new ThunkMachine);
    log_message("Thunk machine initialization ...\n");
    g_machine->initiate();
    log_message("Thunk machine initialized\n");
    return *g_machine;
}

// A machine whose entry failed half-way leaves the pad and the child behind; in a host's process
// they would outlive the filter run.
void releaseLeftovers()
{
    RPC::RpcMasterBroker& broker = RPC::RpcMasterBroker::instance();
    if (!broker.hasPad() && !RPC::ChildControl::isChildRunning())
        return;
    broker.disconnectFromChild();
    RPC::ChildControl::doneChild();
    broker.doneBroker();
}

void deleteMachine()
{
    log_message("killing Thunk machine\n");
    g_machine.reset();
}

}  // namespace machine

using namespace machine;

void postEvent(ThunkEvent event)
{
    ThunkMachine& m = initThunkMachine();
    switch (event) {
    case ThunkEvent::About: m.process_event(Ev_About()); break;
    case ThunkEvent::Parameters: m.process_event(Ev_Parameters()); break;
    case ThunkEvent::Prepare: m.process_event(Ev_Prepare()); break;
    case ThunkEvent::Start: m.process_event(Ev_Start()); break;
    case ThunkEvent::Finish: m.process_event(Ev_Finish()); break;
    case ThunkEvent::Return: m.process_event(Ev_Return()); break;
    }
}

void postReturnEvent()
{
    initThunkMachine().process_event(Ev_Return());
    if (g_machine->terminated())
        deleteMachine();
}

bool machine_terminated()
{
    return !g_machine || g_machine->terminated();
}

bool machineExists()
{
    return bool(g_machine);
}

void killThunkMachine()
{
    hostCall().fatalErrorFlag.exchange(true);
    RPC::RpcMasterBroker::instance().notify_master_error();
    // No machine left to end: starting a new plug-in process only to stop it helps nobody.
    if (g_machine)
        g_machine->terminate();
    deleteMachine();
    releaseLeftovers();
}

void abandonThunkMachine()
{
    hostCall().fatalErrorFlag.exchange(true);
    RPC::RpcMasterBroker::instance().notify_master_error();
    try {
        if (g_machine)
            g_machine->terminate();
    } catch (...) {
        // the machine has ended all the same
    }
    deleteMachine();
    releaseLeftovers();
}

}  // namespace Thunk
}  // namespace Orvex
