// The shared runtime's sources are added beside this file.
