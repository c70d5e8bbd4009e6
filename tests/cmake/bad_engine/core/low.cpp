// A file whose name repeats one of a lower module: the check must refuse it.
