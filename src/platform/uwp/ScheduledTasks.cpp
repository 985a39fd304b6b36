#include "platform/uwp/ScheduledTasks.h"

#include "core/log/LogChannel.h"
#include "core/text/Strings.h"
#include "core/xml/XMLParser.h"
#include "platform/system/Automation.h"
#include "platform/system/ComApartment.h"

#include <taskschd.h>

namespace {

constexpr LogChannel kLog{L"Felko", L"SchedulerTasksWin"};

constexpr std::wstring_view kSystemAccount = L"S-1-5-18";

bool check(HRESULT result, LogFormat<HRESULT> failure)
{
    if (FAILED(result))
        kLog.error(failure, result);
    return SUCCEEDED(result);
}

/// The local scheduler and its root folder.
class Scheduler {
public:
    bool connect()
    {
        const Variant none;
        return apartment_.isUsable() &&
               check(ensureComSecurity(RPC_C_AUTHN_LEVEL_PKT_PRIVACY), L"CoInitializeSecurity failed: %x") &&
               check(CoCreateInstance(__uuidof(TaskScheduler), nullptr, CLSCTX_INPROC_SERVER,
                                      IID_PPV_ARGS(service_.GetAddressOf())),
                     L"Failed to create an instance of ITaskService: %x") &&
               check(service_->Connect(none, none, none, none), L"ITaskService::Connect failed: %x") &&
               check(service_->GetFolder(makeBstr(L"\\").get(), root_.GetAddressOf()),
                     L"Cannot get Root Folder pointer: %x");
    }

    bool createOrUpdate(const std::wstring& name, const std::wstring& xml)
    {
        ComPtr<ITaskDefinition> definition;
        ComPtr<IRegisteredTask> task;
        return check(service_->NewTask(0, definition.GetAddressOf()), L"Failed to create a task definition: %x") &&
               check(definition->put_XmlText(makeBstr(xml).get()), L"Failed to create a task definition: %x") &&
               check(root_->RegisterTaskDefinition(makeBstr(name).get(), definition.Get(), TASK_CREATE_OR_UPDATE,
                                                   Variant(kSystemAccount), Variant(), TASK_LOGON_GROUP, Variant(L""),
                                                   task.GetAddressOf()),
                     L"Error saving the Task: %x");
    }

    bool remove(const std::wstring& name)
    {
        return check(root_->DeleteTask(makeBstr(name).get(), 0), L"Failed to remove task: %x");
    }

private:
    ComApartment apartment_;
    ComPtr<ITaskService> service_;
    ComPtr<ITaskFolder> root_;
};

} // namespace

std::wstring logonTaskDefinition(const std::wstring& program, const std::wstring& arguments)
{
    // Version 1.4 is TASK_COMPATIBILITY_V2_2. A logon trigger that names no user fires for all of them.
    return concat(L"<Task version=\"1.4\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">"
                  L"<RegistrationInfo><Author>Zerva Systems Inc.</Author></RegistrationInfo>"
                  L"<Triggers><LogonTrigger><Enabled>true</Enabled></LogonTrigger></Triggers>"
                  L"<Principals><Principal id=\"Author\"><GroupId>",
                  kSystemAccount,
                  L"</GroupId><RunLevel>HighestAvailable</RunLevel></Principal></Principals>"
                  L"<Settings><StartWhenAvailable>true</StartWhenAvailable></Settings>"
                  L"<Actions Context=\"Author\"><Exec><Command>",
                  escapeXML(program), L"</Command>",
                  arguments.empty() ? L"" : concat(L"<Arguments>", escapeXML(arguments), L"</Arguments>"),
                  L"</Exec></Actions></Task>");
}

bool registerTask(const std::wstring& name, const std::wstring& definition)
{
    Scheduler scheduler;
    return scheduler.connect() && scheduler.createOrUpdate(name, definition);
}

bool createLogonTask(const std::wstring& name, const std::wstring& program, const std::wstring& arguments)
{
    return registerTask(name, logonTaskDefinition(program, arguments));
}

bool deleteScheduledTask(const std::wstring& name)
{
    Scheduler scheduler;
    return scheduler.connect() && scheduler.remove(name);
}
