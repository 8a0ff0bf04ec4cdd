// The byte streams through which the framework saves and loads nodes. A node
// only passes them on to the framework's Load and Save.
#pragma once

class VornInputStream;
class VornOutputStream;
