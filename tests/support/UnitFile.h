#pragma once

class UnitBase;

// Writes the unit's settings file whole, with the sections the module builds
// for every channel (channel, trigger and alarm settings) and its general
// settings, as the module itself stores them. For settings a user would have
// left behind before the program starts.
void writeUnitFile(UnitBase &unit);
