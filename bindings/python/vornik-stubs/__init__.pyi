# Types of the extension module vornik, for type checkers (a stub-only package: the module is
# one binary file, which cannot carry a py.typed marker).
#
# The module defines only the names of __all__. The records, literals and aliases below exist
# for the type checker alone: name them in annotations (with `from __future__ import
# annotations`, or under `if typing.TYPE_CHECKING:`), never at run time.
from collections.abc import Sequence
from typing import Any, Literal, NotRequired, TypeAlias, TypedDict, final

__all__ = ["extract", "extract_with_bindings", "build_graph", "language_of", "GraphIndex"]

LanguageTag: TypeAlias = Literal[
    "rust", "typescript", "javascript", "python", "go", "shell", "c", "cpp", "java", "ruby", "php",
    "swift", "kotlin", "solidity", "sql", "hcl", "csharp", "scala", "dart", "lua", "luau", "pascal",
    "svelte",
]
Tier: TypeAlias = Literal["name", "scope"]
SymbolKind: TypeAlias = Literal[
    "Function", "Method", "Struct", "Enum", "Field", "Variant", "Trait", "Interface", "Class",
    "TypeAlias", "Const", "Static", "Module", "Impl", "Table", "View", "Column", "Resource", "Other",
]
Visibility: TypeAlias = Literal["Public", "Internal", "Protected", "Private", "Unknown"]
RefRole: TypeAlias = Literal["Call", "IsImplementation", "Import", "ModuleRef", "TypeRef", "Read", "Write"]
TypeRefContext: TypeAlias = Literal["ParameterType", "ReturnType", "Field", "GenericArg", "Attribute", "Other"]
ScopeKind: TypeAlias = Literal["Module", "Function", "Block", "Type", "Other"]
BindingKind: TypeAlias = Literal["Local", "Param", "Import", "Definition"]
# Weakest first; min_confidence keeps the edges at or above the level it names.
Confidence: TypeAlias = Literal["Heuristic", "NameOnly", "Scoped", "Exact"]
Provenance: TypeAlias = Literal[
    "SymbolTable", "ScopeGraph", "FfiBridge", "Conformance", "NormalizedName", "External",
    "CrossArtifact", "LocalType",
]
FfiAbi: TypeAlias = Literal["C", "Python", "Wasm", "NodeApi", "Jni"]

class SymbolIdWire(TypedDict):
    """A symbol's identifier: `lang` for a global symbol, `file` for a file-local one."""

    version: Literal[1]
    scip: str
    lang: NotRequired[str]
    file: NotRequired[str]

class ByteSpan(TypedDict):
    """A half-open range of UTF-8 byte offsets into the source text."""

    start: int
    end: int

class Occurrence(TypedDict):
    """Where a reference is written: 1-based line, 0-based byte column, byte offset."""

    file: str
    line: int
    col: int
    byte: int

class HttpRoute(TypedDict):
    HttpRoute: str

EntryPoint: TypeAlias = Literal["Main"] | HttpRoute

class Symbol(TypedDict):
    id: SymbolIdWire
    name: str
    kind: SymbolKind
    visibility: Visibility
    entry_points: list[EntryPoint]
    file: str
    line: int
    span: ByteSpan
    signature: str

class Reference(TypedDict):
    name: str
    occ: Occurrence
    role: RefRole
    source_module: str | None
    from_path: str | None
    imported_name: str | None
    is_reexport: bool
    qualifier: str | None
    scope: int | None
    type_ref_ctx: TypeRefContext | None
    cross_artifact: bool
    self_receiver: bool

class Scope(TypedDict):
    """A lexical scope; `parent` is the index of the enclosing scope in the file's list."""

    parent: int | None
    span: ByteSpan
    kind: ScopeKind

class ImportTarget(TypedDict):
    Import: str

class DefTarget(TypedDict):
    Def: SymbolIdWire

BindingTarget: TypeAlias = Literal["Local"] | ImportTarget | DefTarget

class Binding(TypedDict):
    scope: int
    name: str
    intro: int
    kind: BindingKind
    target: BindingTarget
    type_name: str | None

class FfiExport(TypedDict):
    symbol: SymbolIdWire
    abi: FfiAbi
    export_name: str

class FileFacts(TypedDict):
    file: str
    lang: LanguageTag
    symbols: list[Symbol]
    references: list[Reference]
    scopes: list[Scope]
    bindings: list[Binding]
    ffi_exports: list[FfiExport]

# "from" is a keyword, so the class form cannot spell this record.
Edge = TypedDict(
    "Edge",
    {
        "from": SymbolIdWire,
        "to": SymbolIdWire,
        "role": RefRole,
        "confidence": Confidence,
        "provenance": Provenance,
        "occ": Occurrence,
    },
)

class Graph(TypedDict):
    """The resolved graph that build_graph returns and GraphIndex reads."""

    symbols: list[Symbol]
    edges: list[Edge]

class ImpactStep(TypedDict):
    """One symbol reached by impact: `via` runs from `symbol` to `parent`."""

    depth: int
    parent: SymbolIdWire
    path_confidence: Confidence
    symbol: SymbolIdWire
    via: Edge

class ImpactResult(TypedDict):
    steps: list[ImpactStep]
    truncated: bool

class CustomRule(TypedDict):
    """A query-binding rule: the SQL text is argument `sql_arg` (0-based) of `construct`."""

    lang: LanguageTag
    construct: str
    sql_arg: int

def extract(file: str, source: str) -> FileFacts: ...
# A list of records is a Sequence, or a set or frozenset (of hashable mappings: a dict is none),
# but no other Set: a dict's keys() is refused.
def extract_with_bindings(
    file: str,
    source: str,
    custom_rules: Sequence[CustomRule] | set[Any] | frozenset[Any] | None = None,
) -> FileFacts: ...
def build_graph(
    files: Sequence[FileFacts | dict[str, Any]] | set[Any] | frozenset[Any], tier: Tier = "name"
) -> Graph: ...
def language_of(path: str) -> LanguageTag | None: ...
@final
class GraphIndex:
    def __init__(self, graph: Graph | dict[str, Any]) -> None: ...
    def symbol(self, /, id: SymbolIdWire) -> Symbol | None: ...
    def symbols_named(self, /, name: str) -> list[Symbol]: ...
    def ids_with_scip(self, /, scip: str) -> list[SymbolIdWire]: ...
    def incoming(
        self,
        /,
        id: SymbolIdWire,
        limit: int,
        role: RefRole | None = None,
        min_confidence: Confidence | None = None,
        provenance: Provenance | None = None,
    ) -> list[Edge]: ...
    def outgoing(
        self,
        /,
        id: SymbolIdWire,
        limit: int,
        role: RefRole | None = None,
        min_confidence: Confidence | None = None,
        provenance: Provenance | None = None,
    ) -> list[Edge]: ...
    def impact(
        self,
        /,
        id: SymbolIdWire,
        max_depth: int,
        limit: int,
        role: RefRole | None = None,
        min_confidence: Confidence | None = None,
        provenance: Provenance | None = None,
    ) -> ImpactResult: ...
