// A higher layer, included from below in this sample tree.
#pragma once
