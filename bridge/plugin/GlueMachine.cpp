#include "bridge/plugin/GlueMachine.h"

#include "bridge/plugin/SlaveLoop.h"
#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/RpcSlaveBroker.h"

#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/event.hpp>
#include <boost/statechart/null_exception_translator.hpp>
#include <boost/statechart/simple_state.hpp>
#include <boost/statechart/state_machine.hpp>
#include <boost/statechart/transition.hpp>

#include <memory>
#include <stdexcept>

namespace sc = boost::statechart;
namespace mpl = boost::mpl;

namespace Orvex {
namespace Glue {

// A named namespace: Boost.Statechart needs its events and states to have linkage.
namespace machine {

struct Ev_About : sc::event<Ev_About> {};
struct Ev_Parameters : sc::event<Ev_Parameters> {};
struct Ev_Prepare : sc::event<Ev_Prepare> {};
struct Ev_Start : sc::event<Ev_Start> {};
struct Ev_Continue : sc::event<Ev_Continue> {};
struct Ev_Finish : sc::event<Ev_Finish> {};
struct Ev_AlienCall : sc::event<Ev_AlienCall> {};
struct Ev_Return : sc::event<Ev_Return> {};

struct State_Active;
struct State_Idle;
struct State_Entrypoint;
struct State_About;
struct State_Parameters;
struct State_Prepare;
struct State_Start;
struct State_Continue;
struct State_Finish;
struct State_AlienCall;

struct GlueMachine
    : sc::state_machine<GlueMachine, State_Active, std::allocator<sc::none>, sc::null_exception_translator>
{
    void unconsumed_event(const sc::event_base&) { throw std::runtime_error("Unconsumed event"); }
};

// Read by the entry of State_Active while the machine initiates.
const std::string* g_link = nullptr;
// Never destroyed: when the host vanishes between two selectors the process ends with exit code
// 1 while the machine still runs, and its states, ended with the static objects, would stop the
// exchange through a broker already gone.
std::unique_ptr<GlueMachine>& g_machine = *new std::unique_ptr<GlueMachine>;

struct State_Active : sc::simple_state<State_Active, GlueMachine, State_Idle>
{
    State_Active()
    {
        RPC::log_message("Slave: State_Active - 1\n");
        if (!g_link || !RPC::RpcSlaveBroker::initBroker(g_link->c_str()))
            throw std::runtime_error("Error initializing broker");
        if (!connectToMaster()) {
            // The destructor of a state whose constructor throws never runs.
            RPC::RpcSlaveBroker::doneBroker();
            throw std::runtime_error("Error connecting to master");
        }
        RPC::log_message("Slave: State_Active - 2\n");
    }
    ~State_Active()
    {
        RPC::log_message("Slave: ~State_Active - 1\n");
        disconnectFromMaster();
        RPC::log_message("Slave: ~State_Active - 2\n");
        RPC::RpcSlaveBroker::doneBroker();
        // No host window to raise on this platform; the host process keeps its own focus.
        RPC::log_message("Slave: host process %d keeps its window\n", int(RPC::processToNumber(masterProcess())));
    }
};

struct State_Idle : sc::simple_state<State_Idle, State_Active>
{
    using reactions = mpl::list<sc::transition<Ev_About, State_About>,
                                sc::transition<Ev_Parameters, State_Parameters>,
                                sc::transition<Ev_Prepare, State_Prepare>,
                                sc::transition<Ev_Start, State_Start>,
                                sc::transition<Ev_Continue, State_Continue>,
                                sc::transition<Ev_Finish, State_Finish>,
                                sc::transition<Ev_AlienCall, State_AlienCall>>;
};

// Groups the selector states; every transition names its leaf.
struct State_Entrypoint : sc::simple_state<State_Entrypoint, State_Active, State_Parameters>
{
};

template <class Self>
struct KeepingState : sc::simple_state<Self, State_Entrypoint>
{
    using reactions = sc::transition<Ev_Return, State_Idle>;
};

template <class Self>
struct EndingState : sc::simple_state<Self, State_Entrypoint>
{
    using reactions = sc::custom_reaction<Ev_Return>;
    sc::result react(const Ev_Return&) { return this->terminate(); }
};

struct State_Parameters : KeepingState<State_Parameters> {};
struct State_Prepare : KeepingState<State_Prepare> {};
struct State_Start : KeepingState<State_Start> {};
struct State_Continue : KeepingState<State_Continue> {};
struct State_About : EndingState<State_About> {};
struct State_Finish : EndingState<State_Finish> {};
struct State_AlienCall : EndingState<State_AlienCall> {};

template <class Event>
void post(const char* name)
{
    RPC::log_message("Slave: %s\n", name);
    if (!g_machine)
        throw std::runtime_error("Unconsumed event");
    g_machine->process_event(Event());
}

}  // namespace machine

using namespace machine;

bool initGlueMachine(const std::string& link)
{
    g_machine = std::make_unique<GlueMachine>();
    g_link = &link;
    try {
        g_machine->initiate();
    } catch (...) {
        g_link = nullptr;
        throw;
    }
    g_link = nullptr;
    return !glueMachineTerminated();
}

void killGlueMachine()
{
    if (!g_machine)
        return;
    g_machine->terminate();
    g_machine.reset();
}

bool glueMachineTerminated()
{
    return !g_machine || g_machine->terminated();
}

void postAbout() { post<Ev_About>("Ev_About"); }
void postParameters() { post<Ev_Parameters>("Ev_Parameters"); }
void postPrepare() { post<Ev_Prepare>("Ev_Prepare"); }
void postStart() { post<Ev_Start>("Ev_Start"); }
void postContinue() { post<Ev_Continue>("Ev_Continue"); }
void postFinish() { post<Ev_Finish>("Ev_Finish"); }
void postAlienCall() { post<Ev_AlienCall>("Ev_AlienCall"); }
void postReturn() { post<Ev_Return>("Ev_Return"); }

}  // namespace Glue
}  // namespace Orvex
