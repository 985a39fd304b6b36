#pragma once

#include <string>

/// Has the Task Scheduler run the program at every user's logon, with the highest run level. A task of that name is
/// replaced, and stays as it was when the registration fails.
bool createLogonTask(const std::wstring& name, const std::wstring& program, const std::wstring& arguments);

/// False also when there is no such task.
bool deleteScheduledTask(const std::wstring& name);

/// What createLogonTask registers, in the scheduler's XML.
std::wstring logonTaskDefinition(const std::wstring& program, const std::wstring& arguments);

/// Registers a definition in the scheduler's XML. A task of that name is replaced only once the scheduler accepts it.
bool registerTask(const std::wstring& name, const std::wstring& definition);
