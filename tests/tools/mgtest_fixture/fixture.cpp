// A source for the configure fixture; never compiled.
int FixtureValue() { return 1; }
