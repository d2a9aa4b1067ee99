// The Map view: the course drawn on the graph canvas. Items come from the pure
// builders; every change goes back through the Map's commands and the document store.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type DragEvent, type ReactElement } from 'react';
import { useStore } from 'zustand';
import {
  applyEdgeChanges,
  applyNodeChanges,
  Background,
  BackgroundVariant,
  Controls,
  ReactFlow,
  ReactFlowProvider,
  useReactFlow,
  type Connection,
  type Edge,
  type EdgeChange,
  type FinalConnectionState,
  type Node,
  type NodeChange,
  type Viewport as FlowViewport,
} from '@xyflow/react';
import { docOps, documentStore, type FocusRequest, type Selection } from '../session/documentStore';
import { trailStore } from '../session/trail';
import { uiStore } from '../session/uiStore';
import { dialogOpen, isTextField } from '../shell/actions';
import { useDoc, useT } from '../shell/hooks';
import { noticeStore, publishVisibleCentre } from './bridge';
import { connect, copySelection, cutSelection, dropNode, moveNodes, pasteText } from './commands';
import { ArrowMarkers, edgeTypes } from './edges';
import { prepareLayoutEngine, workerEngine } from './elkEngine';
import {
  boundsOf,
  fitViewport,
  focusViewport,
  rememberedViewport,
  steadyViewport,
  visibleCentre,
  ZOOM_MAX,
  ZOOM_MIN,
  type Rect,
} from './fitting';
import {
  buildEdgeItems,
  buildFrames,
  buildNodeItems,
  itemSize,
  reselectEdges,
  reselectNodes,
  selectionAfter,
  sectionsOf,
  type BuildInput,
  type EdgeItem,
  type FrameItem,
  type NodeItem,
  type PickChange,
  type Point,
  withoutHints,
} from './items';
import { drawsAfterLayout } from './layout';
import { runLayout } from './layoutRunner';
import { Minimap } from './Minimap';
import { nodeTypes } from './nodes';
import flowCss from '@xyflow/react/dist/style.css?inline';
import { installStyle } from './styles';
import { NODE_DRAG_TYPE, isKnownType } from './visuals';

// The toolkit's own rules go before the Map's, which refine them.
installStyle('xyflow', flowCss, 'mirelto-canvas');

const FOCUS_DELAY_MS = 60;
const FIT_MS = 250;
const FOCUS_MS = 300;
const LAYOUT_FIT_MS = 300;
// The short move that sets an aim right once the node it was aimed at is measured.
const SETTLE_MS = 120;

export default function CanvasView(): ReactElement | null {
  const docId = useDoc((s) => s.docId);
  const hasCourse = useDoc((s) => s.course != null);
  if (!docId || !hasCourse) return null;
  return (
    <ReactFlowProvider key={docId}>
      <CourseMap docId={docId} />
    </ReactFlowProvider>
  );
}

const isFrameId = (id: string) => id.startsWith('section-');

// How long a layout waits for the cards on screen to be measured: a few frames normally.
const MEASURE_WAIT_FRAMES = 30;

/** Whether every node the canvas has drawn has had its size measured. */
function drawnMeasured(root: HTMLElement | null, items: readonly NodeItem[]): boolean {
  if (!root) return true;
  const measured = new Set(items.filter((n) => n.measured?.width && n.measured?.height).map((n) => n.id));
  for (const el of root.querySelectorAll('.react-flow__node-card, .react-flow__node-diamond')) {
    const id = el.getAttribute('data-id');
    if (id && !measured.has(id)) return false;
  }
  return true;
}

const PRO_OPTIONS = { hideAttribution: true };
const NO_NODES: NodeItem[] = [];
const NO_EDGES: EdgeItem[] = [];

function sameSelection(a: Selection, b: Selection): boolean {
  return a.edge === b.edge && a.nodes.length === b.nodes.length && a.nodes.every((id, i) => id === b.nodes[i]);
}

/** Whether the Map owns the clipboard and keys now: a course on the Map, no dialog, focus outside text fields. */
function mapActive(): boolean {
  const s = documentStore.getState();
  return s.course != null && s.tab === 'canvas' && !dialogOpen() && !isTextField(document.activeElement);
}

function CourseMap({ docId }: { docId: string }): ReactElement {
  const t = useT();
  const flow = useReactFlow();
  const course = useDoc((s) => s.course);
  const lang = useDoc((s) => s.canvasLang);
  const diagnostics = useDoc((s) => s.diagnostics);
  const selection = useDoc((s) => s.selection);
  const focus = useDoc((s) => s.focus);
  const layoutRequested = useDoc((s) => s.layoutRequested);
  const trail = useStore(trailStore, (s) => s.byDoc[docId] ?? null);
  const wrapper = useRef<HTMLDivElement>(null);

  // A course that has no positions at all is drawn once its first layout has landed.
  const held = useDoc((s) => drawsAfterLayout(s.course, s.layoutRequested));

  const input: BuildInput = { course, lang, diagnostics, selection, trail };
  const [nodes, setNodes] = useState<NodeItem[]>(() => (held ? NO_NODES : buildNodeItems(input)));
  const [edges, setEdges] = useState<EdgeItem[]>(() => (held ? NO_EDGES : buildEdgeItems(input)));
  const nodesRef = useRef(nodes);
  nodesRef.current = nodes;
  const edgesRef = useRef(edges);
  edgesRef.current = edges;
  // What the items were last built from; null while nothing is drawn.
  const builtFrom = useRef<BuildInput | null>(held ? null : input);

  // The working copy follows the course and the other inputs; unchanged items keep their objects.
  useLayoutEffect(() => {
    const before = builtFrom.current;
    if (held) {
      if (before !== null) {
        builtFrom.current = null;
        setNodes(NO_NODES);
        setEdges(NO_EDGES);
      }
      return;
    }
    const next: BuildInput = { course, lang, diagnostics, selection, trail };
    if (before === null) {
      builtFrom.current = next;
      setNodes(buildNodeItems(next));
      // The edges follow a task later: on a large course the first drawing is too much for one.
      setTimeout(() => {
        const latest = builtFrom.current;
        if (latest !== null) setEdges((prev) => (prev === NO_EDGES ? buildEdgeItems(latest) : prev));
      }, 0);
      return;
    }
    if (
      before.course === course &&
      before.lang === lang &&
      before.diagnostics === diagnostics &&
      before.selection === selection &&
      before.trail === trail
    ) {
      return;
    }
    builtFrom.current = next;
    if (before.course === course && before.lang === lang && before.diagnostics === diagnostics && before.trail === trail) {
      // Only the selection moved: flip the flags of the items it touched.
      setNodes((prev) => reselectNodes(prev, selection));
      setEdges((prev) => reselectEdges(prev, selection));
      return;
    }
    setNodes((prev) => buildNodeItems(next, prev));
    if (before.course !== course || before.diagnostics !== diagnostics || before.selection !== selection || before.trail !== trail) {
      setEdges((prev) => buildEdgeItems(next, prev));
    }
  }, [course, lang, diagnostics, selection, trail, held]);

  const framesRef = useRef<FrameItem[]>([]);
  const frames = useMemo(() => (framesRef.current = buildFrames(course, lang, nodes, framesRef.current)), [course, lang, nodes]);
  const flowNodes = useMemo(() => [...frames, ...nodes] as unknown as Node[], [frames, nodes]);

  // Drags: node drags are written once at the end; a section drag moves its nodes along.
  const dragging = useRef(false);
  const sectionDrag = useRef<{ start: Point; members: Map<string, Point> } | null>(null);

  // The author's selection gestures reach the Map as select changes. Only they change the
  // stored selection: the canvas reporting back the selection it was given is an echo, and
  // treating it as a choice makes the two chase each other (a render loop).
  const picks = useRef<PickChange[] | null>(null);
  const notePicks = useCallback((changes: PickChange[]) => {
    if (changes.length === 0) return;
    if (picks.current) {
      picks.current.push(...changes);
      return;
    }
    picks.current = changes;
    // One gesture sends its node and edge changes back to back: settle them together.
    queueMicrotask(() => {
      const all = picks.current ?? [];
      picks.current = null;
      const current = documentStore.getState().selection;
      const drawn = new Set(nodesRef.current.map((n) => n.id));
      const edgeDrawn = edgesRef.current.some((e) => e.type === 'flow' && e.data?.index === current.edge);
      const shown: Selection = { nodes: current.nodes.filter((id) => drawn.has(id)), edge: edgeDrawn ? current.edge : null };
      const next = selectionAfter(shown, all);
      if (!sameSelection(current, next)) docOps.select(next);
    });
  }, []);

  const onNodesChange = useCallback(
    (changes: NodeChange[]) => {
      const own = changes.filter((c) => !('id' in c && isFrameId(c.id)));
      if (own.length === 0) return;
      const measuring = own.some((c) => c.type === 'dimensions');
      setNodes((prev) => {
        const next = applyNodeChanges(own, prev as unknown as Node[]) as unknown as NodeItem[];
        return measuring ? withoutHints(next) : next;
      });
      notePicks(own.flatMap((c) => (c.type === 'select' ? [{ kind: 'node' as const, id: c.id, selected: c.selected }] : [])));
      // Arrow keys move selected nodes without a drag: written at once, joined into one step while they repeat.
      if (!dragging.current) {
        const moved: Record<string, Point> = {};
        let any = false;
        for (const c of own) {
          if (c.type === 'position' && c.position && c.dragging === false) {
            moved[c.id] = c.position;
            any = true;
          }
        }
        if (any) moveNodes(moved);
      }
    },
    [notePicks],
  );

  const onEdgesChange = useCallback(
    (changes: EdgeChange[]) => {
      setEdges((prev) => applyEdgeChanges(changes, prev as unknown as Edge[]) as unknown as EdgeItem[]);
      notePicks(changes.flatMap((c) => (c.type === 'select' ? [{ kind: 'edge' as const, id: c.id, selected: c.selected }] : [])));
    },
    [notePicks],
  );

  const showInspector = useCallback(() => {
    if (!uiStore.getState().inspector) uiStore.setState({ inspector: true });
  }, []);

  const onEdgeClick = useCallback(
    (_: unknown, edge: Edge) => {
      if (edge.type !== 'flow') return;
      const index = (edge.data as { index: number }).index;
      const current = documentStore.getState().selection;
      if (current.edge !== index || current.nodes.length > 0) docOps.select({ nodes: [], edge: index });
      showInspector();
    },
    [showInspector],
  );

  const onNodeClick = useCallback(
    (_: unknown, node: Node) => {
      if (!isFrameId(node.id)) showInspector();
    },
    [showInspector],
  );

  const onNodeDragStart = useCallback((_: unknown, node: Node) => {
    dragging.current = true;
    if (!isFrameId(node.id)) return;
    const number = (node.data as { number: number }).number;
    const sectionOf = sectionsOf(documentStore.getState().course);
    const members = new Map<string, Point>();
    for (const item of nodesRef.current) if (sectionOf.get(item.id) === number) members.set(item.id, item.position);
    sectionDrag.current = { start: node.position, members };
  }, []);

  const onNodeDrag = useCallback((_: unknown, node: Node) => {
    const drag = sectionDrag.current;
    if (!drag || !isFrameId(node.id)) return;
    const dx = node.position.x - drag.start.x;
    const dy = node.position.y - drag.start.y;
    setNodes((prev) =>
      prev.map((item) => {
        const p = drag.members.get(item.id);
        return p ? { ...item, position: { x: p.x + dx, y: p.y + dy } } : item;
      }),
    );
  }, []);

  const onNodeDragStop = useCallback((_: unknown, node: Node, dragged: Node[]) => {
    dragging.current = false;
    const drag = sectionDrag.current;
    sectionDrag.current = null;
    if (drag && isFrameId(node.id)) {
      const dx = node.position.x - drag.start.x;
      const dy = node.position.y - drag.start.y;
      const positions: Record<string, Point> = {};
      for (const [id, p] of drag.members) positions[id] = { x: p.x + dx, y: p.y + dy };
      moveNodes(positions);
      return;
    }
    const positions: Record<string, Point> = {};
    for (const item of nodesRef.current) positions[item.id] = item.position;
    for (const n of dragged) if (!isFrameId(n.id)) positions[n.id] = n.position;
    moveNodes(positions);
  }, []);

  const onConnect = useCallback((c: Connection) => {
    if (c.source && c.target) connect(c.source, c.target);
  }, []);

  // A connection dropped anywhere on a node, not only on its input handle, connects to it.
  const onConnectEnd = useCallback((event: MouseEvent | TouchEvent, state: FinalConnectionState) => {
    if (state.isValid || !state.fromNode || state.fromHandle?.type !== 'source') return;
    const point = 'changedTouches' in event ? event.changedTouches[0] : event;
    if (!point) return;
    const target = document.elementFromPoint(point.clientX, point.clientY)?.closest('.react-flow__node');
    const id = target?.getAttribute('data-id');
    if (id && !isFrameId(id) && id !== state.fromNode.id) connect(state.fromNode.id, id);
  }, []);

  // Dropping a palette item: only a known node type, at the drop point.
  const onDragOver = useCallback((e: DragEvent) => {
    if (!e.dataTransfer.types.includes(NODE_DRAG_TYPE)) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
  }, []);
  const onDrop = useCallback(
    (e: DragEvent) => {
      const type = e.dataTransfer.getData(NODE_DRAG_TYPE);
      if (!type && !e.dataTransfer.types.includes(NODE_DRAG_TYPE)) return;
      e.preventDefault();
      if (!isKnownType(type)) return;
      dropNode(type, flow.screenToFlowPosition({ x: e.clientX, y: e.clientY }));
    },
    [flow],
  );

  // The viewport: remembered per document, steady when the canvas changes width.
  const initialViewport = useRef(documentStore.getState().layout.viewport);
  const onMoveEnd = useCallback((_: unknown, vp: FlowViewport) => {
    const kept = rememberedViewport(vp);
    const old = documentStore.getState().layout.viewport;
    if (old && old.x === kept.x && old.y === kept.y && old.zoom === kept.zoom) return;
    docOps.setLayout((layout) => {
      layout.viewport = kept;
    });
  }, []);

  const canvasSize = useCallback(() => {
    const el = wrapper.current;
    return { width: el?.clientWidth || 1, height: el?.clientHeight || 1 };
  }, []);

  const itemRects = useCallback((): Rect[] => {
    const rects: Rect[] = nodesRef.current.map((n) => ({ ...n.position, ...itemSize(n) }));
    for (const f of framesRef.current) rects.push({ ...f.position, width: f.data.width, height: f.data.height });
    return rects;
  }, []);

  const fitNow = useCallback(
    (duration: number) => {
      const bounds = boundsOf(itemRects());
      if (!bounds) return;
      void flow.setViewport(fitViewport(bounds, canvasSize()), { duration });
    },
    [flow, itemRects, canvasSize],
  );

  const nodeRect = useCallback((id: string): Rect | null => {
    const item = nodesRef.current.find((n) => n.id === id);
    return item ? { ...item.position, ...itemSize(item) } : null;
  }, []);

  useEffect(() => {
    const el = wrapper.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    let width = el.clientWidth;
    const observer = new ResizeObserver(() => {
      const now = el.clientWidth;
      if (now === width || width === 0 || now === 0) {
        width = now;
        return;
      }
      const sel = documentStore.getState().selection.nodes;
      const lone = sel.length === 1 ? nodeRect(sel[0]) : null;
      void flow.setViewport(steadyViewport(flow.getViewport(), width, now, lone));
      width = now;
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, [flow, nodeRect]);

  useEffect(() => {
    publishVisibleCentre(() => visibleCentre(flow.getViewport(), canvasSize()));
    return () => publishVisibleCentre(null);
  }, [flow, canvasSize]);

  // Brings nodes into view (zoom at most 1.1). A node never drawn is aimed at with its
  // default size; once the move has drawn and measured it, the aim is set right, unless
  // the view was moved meanwhile.
  const bringIntoView = useCallback(
    (ids: readonly string[], margin: number) => {
      const rects = () => ids.map(nodeRect).filter((r): r is Rect => r !== null);
      const bounds = boundsOf(rects());
      if (!bounds) return;
      const target = focusViewport(bounds, canvasSize(), 1.1, margin);
      const unmeasured = () => ids.filter((id) => !nodesRef.current.find((n) => n.id === id)?.measured?.width);
      if (unmeasured().length === 0) {
        void flow.setViewport(target, { duration: FOCUS_MS });
        return;
      }
      void flow.setViewport(target, { duration: FOCUS_MS }).then(async () => {
        for (let i = 0; i < MEASURE_WAIT_FRAMES && unmeasured().length > 0; i++) await new Promise((r) => requestAnimationFrame(r));
        const now = flow.getViewport();
        if (Math.abs(now.x - target.x) > 0.5 || Math.abs(now.y - target.y) > 0.5 || Math.abs(now.zoom - target.zoom) > 1e-3) return;
        const measured = boundsOf(rects());
        if (measured) void flow.setViewport(focusViewport(measured, canvasSize(), 1.1, margin), { duration: SETTLE_MS });
      });
    },
    [flow, nodeRect, canvasSize],
  );

  // Focus requests (fit, node, edge), handled 60 ms after they appear.
  useEffect(() => {
    if (!focus) return;
    const request: FocusRequest = focus;
    const timer = setTimeout(() => {
      // While a layout is pending a fit is left to it: it fits the graph once written.
      if ('fit' in request && documentStore.getState().layoutRequested !== 0) {
        if (documentStore.getState().focus === request) docOps.clearFocus();
        return;
      }
      if ('fit' in request) fitNow(FIT_MS);
      else if ('node' in request) bringIntoView([request.node], 0.6);
      else {
        const edge = edges.find((e) => e.type === 'flow' && e.data?.index === request.edge);
        if (edge) bringIntoView([edge.source, edge.target], 0.4);
      }
      if (documentStore.getState().focus === request) docOps.clearFocus();
    }, FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [focus]);

  // A requested automatic layout runs here, once the nodes on screen have been measured;
  // the engine starts loading at once. (The fit is read through a ref: the toolkit's
  // helpers change once it is ready, and that must not start the layout again.)
  const fitRef = useRef(fitNow);
  fitRef.current = fitNow;
  useEffect(() => {
    if (!layoutRequested) return;
    performance.mark('mirelto-layout-requested');
    prepareLayoutEngine();
    let frames = 0;
    let frame = 0;
    const tick = () => {
      if (!drawnMeasured(wrapper.current, nodesRef.current) && ++frames < MEASURE_WAIT_FRAMES) {
        frame = requestAnimationFrame(tick);
        return;
      }
      const sizes = new Map(nodesRef.current.filter((n) => n.measured?.width).map((n) => [n.id, itemSize(n)] as const));
      void runLayout(docId, layoutRequested, sizes, workerEngine, () => fitRef.current(LAYOUT_FIT_MS)).then((outcome) => {
        // The fit left to the layout, now that the graph is drawn where it was.
        if (outcome === 'failed') docOps.fit();
      });
    };
    frame = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(frame);
  }, [layoutRequested, docId]);

  // The platform's copy, cut and paste, taken over while the Map is active.
  useEffect(() => {
    const onCopy = (e: ClipboardEvent) => {
      if (!mapActive()) return;
      const text = copySelection();
      if (text === null || !e.clipboardData) return;
      e.clipboardData.setData('text/plain', text);
      e.preventDefault();
    };
    const onCut = (e: ClipboardEvent) => {
      if (!mapActive() || documentStore.getState().selection.nodes.length === 0 || !e.clipboardData) return;
      const text = cutSelection();
      if (text === null) return;
      e.clipboardData.setData('text/plain', text);
      e.preventDefault();
    };
    const onPaste = (e: ClipboardEvent) => {
      if (!mapActive()) return;
      const text = e.clipboardData?.getData('text/plain') ?? '';
      if (pasteText(text)) e.preventDefault();
    };
    document.addEventListener('copy', onCopy);
    document.addEventListener('cut', onCut);
    document.addEventListener('paste', onPaste);
    return () => {
      document.removeEventListener('copy', onCopy);
      document.removeEventListener('cut', onCut);
      document.removeEventListener('paste', onPaste);
    };
  }, []);

  return (
    <div className="cv-wrap" ref={wrapper} onDragOver={onDragOver} onDrop={onDrop}>
      <ArrowMarkers />
      <ReactFlow
        aria-label={t('canvas.label')}
        nodes={flowNodes}
        edges={edges as unknown as Edge[]}
        nodeTypes={nodeTypes}
        edgeTypes={edgeTypes}
        onNodesChange={onNodesChange}
        onEdgesChange={onEdgesChange}
        onNodeClick={onNodeClick}
        onEdgeClick={onEdgeClick}
        onNodeDragStart={onNodeDragStart}
        onNodeDrag={onNodeDrag}
        onNodeDragStop={onNodeDragStop}
        onConnect={onConnect}
        onConnectEnd={onConnectEnd}
        onMoveEnd={onMoveEnd}
        defaultViewport={initialViewport.current ?? { x: 0, y: 0, zoom: 1 }}
        minZoom={ZOOM_MIN}
        maxZoom={ZOOM_MAX}
        deleteKeyCode={null}
        selectionKeyCode="Shift"
        multiSelectionKeyCode={['Meta', 'Shift']}
        onlyRenderVisibleElements
        elevateNodesOnSelect={false}
        zoomOnDoubleClick={false}
        proOptions={PRO_OPTIONS}
      >
        <Background variant={BackgroundVariant.Dots} gap={18} size={1} />
        <Minimap nodes={nodes} frames={frames} />
        <Controls showInteractive={false} />
      </ReactFlow>
      {held && (
        <div className="cv-pending" role="status">
          {t('canvas.layingOut')}
        </div>
      )}
      <NoticeBar />
    </div>
  );
}

const NOTICE_MS = 5000;

function NoticeBar(): ReactElement | null {
  const notice = useStore(noticeStore, (s) => s.notice);
  useEffect(() => {
    if (!notice) return;
    const timer = setTimeout(() => {
      if (noticeStore.getState().notice === notice) noticeStore.setState({ notice: null });
    }, NOTICE_MS);
    return () => clearTimeout(timer);
  }, [notice]);
  if (!notice) return null;
  return (
    <div className={`cv-notice ${notice.kind}`} role="status">
      {notice.text}
    </div>
  );
}

