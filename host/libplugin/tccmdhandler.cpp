/*
 * Defines the out-of-line virtual destructor of the command-handler interface.
 */
#include "tccmdhandler.h"

tcCmdHandler::~tcCmdHandler() = default;
