#pragma once

#include "bridge/command_table.h"
#include "platform/secret_store.h"

namespace bridge {

// store_token, get_token, clear_token, is_authenticated. `store` must outlive the table.
void register_auth_commands(CommandTable& table, platform::SecretStore& store);

}  // namespace bridge
