#pragma once

#include "commands/CommandResult.h"
#include "commands/programs/ProgramEntry.h"

/// Keeps another vendor's installer that the client does not want run, for an administrator to run later: the program
/// and a "commands.txt" with its arguments and success codes go to Zerva\Installers\ThirdParty\<sapcode>\<name> in the
/// 32-bit common files folder.
CommandResult preserveThirdPartyInstaller(const ProgramEntry& program, const JVProperty& properties);
