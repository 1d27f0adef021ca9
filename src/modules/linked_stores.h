// The vdir store's table for a binary that links the store in instead of loading its module
// (item_store.h): the tests, whose seams (UIDs) then reach it.
#pragma once

#include "host/item_store.h"

const ItemStore* VdirItemStore();  // vdir_store.cpp
