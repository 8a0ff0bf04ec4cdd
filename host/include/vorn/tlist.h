// The framework's list type, and the messages that nodes exchange about their
// dependencies. A node only passes them on.
#pragma once

template <class T>
class TList;

enum DependMessage : int;
