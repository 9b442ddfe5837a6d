// The host's stand-in for DOS, BIOS and the PC's ports. (Provisional.)
