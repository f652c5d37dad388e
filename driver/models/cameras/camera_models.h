// The camera classes of the driver's models and their entry into the model table.
#pragma once

namespace zv::models {

// Makes the device openers known (simulated cameras, the kernel driver and WinUSB) and installs each
// model class's create function into its model table entries. Called at library load after
// RegisterModels(); a second call changes nothing.
void InstallModelCreateFunctions();

}   // namespace zv::models
